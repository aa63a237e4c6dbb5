// Turns a capture device's interleaved float packets into 20 ms frames of
// 16 kHz mono 16-bit audio: downmix, rate conversion, high-pass, limiter,
// integer conversion. One per opened device, used on the capture thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "audio/audio_error.h"
#include "audio/frame.h"
#include "audio/resample.h"
#include "audio/sample_shaping.h"

namespace vorn::audio {

class Pipeline {
 public:
  // "channel count must be positive", "sample rate must be positive".
  static AudioResult<Pipeline> create(std::uint32_t rate, std::uint16_t channels);

  // Calls `on_frame` for every frame completed by this packet. A trailing
  // incomplete group of channels is dropped. "resampler already finished"
  // after flush.
  AudioResult<void> push(std::span<const float> interleaved, const FrameCallback& on_frame);

  // Converts what the rate converter still holds and emits the last partial
  // frame padded with zeros, so a closed device loses no audio.
  AudioResult<void> flush(const FrameCallback& on_frame);

 private:
  Pipeline(Resampler resampler, std::uint16_t channels);

  void downmix(std::span<const float> interleaved);
  void shape_converted(const FrameCallback& on_frame);

  Resampler resampler_;
  std::uint16_t channels_;
  HighPassFilter high_pass_;
  // Kept between packets so that steady capture allocates nothing.
  std::vector<float> mono_;
  std::vector<float> converted_;
  Frame frame_{};
  std::size_t frame_fill_ = 0;
};

}  // namespace vorn::audio
