/*
 * Turns interleaved float audio of a given rate and channel count into fixed frames of 16-bit
 * mono. Each push is mixed down, resampled, filtered, limited and cut into frames for the
 * callback; a part-filled frame stays in frame_ for the next push, and flush drains the resampler
 * and sends the rest.
 */
#include "audio/pipeline.h"

#include <algorithm>
#include <utility>

namespace vorn::audio {

AudioResult<Pipeline> Pipeline::create(std::uint32_t rate, std::uint16_t channels) {
  // downmix divides by the channel count, so zero has to be refused here.
  if (channels == 0) return audio_fail(AudioErrorKind::format, "channel count must be positive");
  auto resampler = Resampler::create(rate);
  if (!resampler) return std::unexpected(std::move(resampler).error());
  return Pipeline(std::move(*resampler), channels);
}

Pipeline::Pipeline(Resampler resampler, std::uint16_t channels)
    : resampler_(std::move(resampler)), channels_(channels) {}

AudioResult<void> Pipeline::push(std::span<const float> interleaved,
                                 const FrameCallback& on_frame) {
  downmix(interleaved);
  converted_.clear();
  if (auto pushed = resampler_.push(mono_, converted_); !pushed) return pushed;
  shape_converted(on_frame);
  return {};
}

AudioResult<void> Pipeline::flush(const FrameCallback& on_frame) {
  converted_.clear();
  resampler_.flush(converted_);
  shape_converted(on_frame);
  if (frame_fill_ > 0) {
    // frame_ still holds samples of the frame before; with 100 filled, the other 220 are zeroed.
    std::fill(frame_.begin() + static_cast<std::ptrdiff_t>(frame_fill_), frame_.end(), 0);
    frame_fill_ = 0;
    on_frame(frame_);
  }
  return {};
}

void Pipeline::downmix(std::span<const float> interleaved) {
  // Rounds down: 7 floats in stereo give 3 mono samples, and the odd one is left out.
  const std::size_t frames = interleaved.size() / channels_;
  mono_.resize(frames);
  const auto divisor = static_cast<float>(channels_);
  for (std::size_t i = 0; i < frames; ++i) {
    const float* group = interleaved.data() + i * channels_;
    float sum = 0.0F;
    for (std::size_t c = 0; c < channels_; ++c) sum += group[c];
    mono_[i] = sum / divisor;
  }
}

void Pipeline::shape_converted(const FrameCallback& on_frame) {
  for (const float sample : converted_) {
    frame_[frame_fill_++] = to_pcm16(soft_limit(high_pass_.process(sample)));
    if (frame_fill_ == kFrameSamples) {
      frame_fill_ = 0;
      on_frame(frame_);
    }
  }
}

}  // namespace vorn::audio
