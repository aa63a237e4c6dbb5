// The voice detector's network: a Silero VAD v5 (16 kHz) forward pass in
// plain single-precision loops over weights sliced from one flat blob.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "core/error.h"

namespace vorn::audio {

inline constexpr std::size_t kVadHiddenUnits = 128;
inline constexpr std::size_t kVadContextSamples = 64;
inline constexpr std::size_t kVadWindowSamples = 512;
inline constexpr std::size_t kVadInputSamples = kVadContextSamples + kVadWindowSamples;
inline constexpr std::size_t kVadBlobValues = 309121;

// What the recurrent cell carries from one window to the next.
struct VadRecurrentState {
  std::array<float, kVadHiddenUnits> h{}, c{};
};

class VadModel {
 public:
  // Copies the weights; any length but kVadBlobValues is refused.
  static Result<VadModel> from_blob(std::span<const float> blob);
  // The weights built into the executable, sliced on first use.
  static const VadModel& embedded();

  // Speech probability of one window: 64 context samples then 512 new ones.
  float window(VadRecurrentState& state, std::span<const float, kVadInputSamples> x) const;

 private:
  explicit VadModel(std::vector<float> weights) : weights_(std::move(weights)) {}

  std::vector<float> weights_;
};

}  // namespace vorn::audio
