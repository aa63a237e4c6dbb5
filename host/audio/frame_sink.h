// Where every finished frame goes, in this order: the lecture recorder, the
// ring, the page's frames channel, the voice detector, the level meter.
// Runs on the capture thread. It never waits for the page or the disk (the
// recorder hand-off is a try-push, channel posts only queue) and ignores
// every delivery failure. It does take short locks that command threads
// take too: the tap's (a recording start or stop holds it for a moment), the
// ring's (a drain holds it for one copy of at most 20 s of samples) and each
// channel's (shared with the other posters of the page's socket).
#pragma once

#include <memory>

#include "audio/capture_backend.h"
#include "audio/level_meter.h"
#include "audio/recording_tap.h"
#include "audio/ring.h"
#include "audio/vad_detector.h"
#include "core/output_channel.h"

namespace vorn::audio {

struct CaptureChannels {
  std::shared_ptr<OutputChannel> frames;
  std::shared_ptr<OutputChannel> levels;
  std::shared_ptr<OutputChannel> errors;
  std::shared_ptr<OutputChannel> speech;
};

class EngineFrameSink final : public FrameSink {
 public:
  EngineFrameSink(RecordingTap& tap, AudioRing& ring, const VadModel& model,
                  const CaptureChannels& channels);

  void on_frame(FrameView frame) override;

 private:
  RecordingTap& tap_;
  AudioRing& ring_;
  VoiceDetector detector_;
  LevelMeter meter_;
  std::shared_ptr<OutputChannel> frames_;
  std::shared_ptr<OutputChannel> speech_;
  std::shared_ptr<OutputChannel> levels_;
};

// 640 bytes: the samples as 16-bit little-endian, no header.
std::array<std::uint8_t, kFrameSamples * 2> frame_bytes(FrameView frame);

}  // namespace vorn::audio
