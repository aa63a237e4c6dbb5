// Where every finished frame goes, in this order: the lecture recorder, the
// ring, the page's frames channel, the voice detector, the level meter.
// Runs on the capture thread and never waits: every delivery failure is
// ignored.
#pragma once

#include <memory>

#include "audio/capture_backend.h"
#include "audio/level_meter.h"
#include "audio/recording_tap.h"
#include "audio/ring.h"
#include "audio/vad_detector.h"
#include "bridge/socket_hub.h"

namespace vorn::audio {

struct CaptureChannels {
  std::shared_ptr<bridge::Channel> frames;
  std::shared_ptr<bridge::Channel> levels;
  std::shared_ptr<bridge::Channel> errors;
  std::shared_ptr<bridge::Channel> speech;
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
  std::shared_ptr<bridge::Channel> frames_;
  std::shared_ptr<bridge::Channel> speech_;
  std::shared_ptr<bridge::Channel> levels_;
};

// 640 bytes: the samples as 16-bit little-endian, no header.
std::array<std::uint8_t, kFrameSamples * 2> frame_bytes(FrameView frame);

}  // namespace vorn::audio
