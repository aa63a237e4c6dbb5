// Speech start and end on the capture's timeline: the network's probability
// per 32 ms window, smoothed by a hysteresis.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include "audio/vad_model.h"

namespace vorn::audio {

struct SpeechChange {
  bool speaking;
  std::int64_t t_ms;  // start of the first window of the run that flipped the state

  bool operator==(const SpeechChange&) const = default;
};

// Speech starts after 3 windows in a row with p >= 0.35 and ends after 16 in
// a row with p < 0.25; a NaN never counts.
class SpeechHysteresis {
 public:
  static constexpr float kStartThreshold = 0.35F;
  static constexpr float kEndThreshold = 0.25F;
  static constexpr unsigned kWindowsToStart = 3;
  static constexpr unsigned kWindowsToEnd = 16;
  static constexpr std::int64_t kWindowMs = 32;

  // Takes the next window's probability; returns the change it completes.
  std::optional<SpeechChange> decide(float p);

 private:
  bool speaking_ = false;
  unsigned run_ = 0;
  std::int64_t candidate_ms_ = 0;
  std::int64_t window_index_ = 0;
};

// One capture's detector: frames in, speech changes out. Lives as long as one
// capture start; the model is shared.
class VoiceDetector {
 public:
  explicit VoiceDetector(const VadModel& model) : model_(&model) {}

  // Returns the change completed by this frame's samples. A 20 ms frame
  // completes at most one window, any span of up to 1024 samples at most two,
  // and the hysteresis never flips twice within three windows, so one change
  // is all there can be.
  std::optional<SpeechChange> push_frame(std::span<const std::int16_t> frame);

  // Windows run so far and the latest one's probability (NaN before the
  // first), for diagnostics.
  std::int64_t windows() const { return windows_; }
  float last_probability() const { return last_probability_; }

 private:
  std::optional<SpeechChange> run_window();

  const VadModel* model_;
  // The 64 context samples followed by the new samples as they arrive.
  std::array<float, kVadInputSamples> input_{};
  std::size_t pending_ = 0;
  VadRecurrentState state_;
  SpeechHysteresis hysteresis_;
  std::int64_t windows_ = 0;
  float last_probability_ = std::numeric_limits<float>::quiet_NaN();
};

}  // namespace vorn::audio
