#include "audio/vad_detector.h"

#include <algorithm>

namespace vorn::audio {

std::optional<SpeechChange> SpeechHysteresis::decide(float p) {
  // Comparisons with NaN are false, so a NaN window breaks any run.
  const bool counts = speaking_ ? p < kEndThreshold : p >= kStartThreshold;
  const std::int64_t index = window_index_++;
  if (!counts) {
    run_ = 0;
    return std::nullopt;
  }
  if (run_ == 0) candidate_ms_ = index * kWindowMs;
  ++run_;
  if (run_ < (speaking_ ? kWindowsToEnd : kWindowsToStart)) return std::nullopt;
  speaking_ = !speaking_;
  run_ = 0;
  return SpeechChange{speaking_, candidate_ms_};
}

std::optional<SpeechChange> VoiceDetector::push_frame(std::span<const std::int16_t> frame) {
  constexpr float kScale = 1.0F / 32768.0F;
  std::optional<SpeechChange> change;
  for (const std::int16_t sample : frame) {
    input_[kVadContextSamples + pending_++] = static_cast<float>(sample) * kScale;
    if (pending_ < kVadWindowSamples) continue;
    if (auto flipped = run_window()) change = flipped;
  }
  return change;
}

std::optional<SpeechChange> VoiceDetector::run_window() {
  last_probability_ = model_->window(state_, input_);
  ++windows_;
  // The last 64 samples of this window are the next one's context.
  std::copy(input_.end() - kVadContextSamples, input_.end(), input_.begin());
  pending_ = 0;
  return hysteresis_.decide(last_probability_);
}

}  // namespace vorn::audio
