// The windowed-sinc kernel of the rate converter, laid out so that every
// output sample is one or two contiguous dot products.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vorn::audio {

// An output position: `offset` input samples into a buffer plus `fraction`
// steps of SincKernel::steps_per_sample() (also used for the distance
// between outputs).
struct KernelPosition {
  std::int64_t offset = 0;
  std::uint32_t fraction = 0;
};

class SincKernel {
 public:
  static constexpr std::size_t kTaps = 128;
  static constexpr std::size_t kOversampling = 128;
  // Input samples the kernel reaches behind and ahead of an output position.
  static constexpr std::size_t kBehind = kTaps / 2 - 1;
  static constexpr std::size_t kAhead = kTaps / 2;

  // The kernel for converting `input_rate` to 16 kHz.
  explicit SincKernel(std::uint32_t input_rate);

  // Output positions fall on multiples of 1 / steps_per_sample() of an input
  // sample.
  std::uint32_t steps_per_sample() const { return steps_per_sample_; }

  // Fills `out` with the outputs at `at`, `at` + `stride`, ... and leaves
  // `at` on the position after the last. `input` is the buffer holding input
  // sample n - kBehind at offset n.
  void convolve(const float* input, KernelPosition& at, KernelPosition stride,
                std::span<float> out) const;

 private:
  // The output at input position n + step / steps_per_sample(), from the
  // kTaps input samples n - kBehind .. n + kAhead starting at `input`.
  float apply(const float* input, std::uint32_t step) const {
    if (!bank_.empty()) return dot(input, &bank_[step * kTaps]);
    const std::uint32_t scaled = step * kOversampling;
    const std::uint32_t point = scaled / steps_per_sample_;
    const float fraction =
        static_cast<float>(scaled % steps_per_sample_) / static_cast<float>(steps_per_sample_);
    const float low = dot(input, &table_[point * kTaps]);
    if (fraction == 0.0F) return low;
    return low + fraction * (dot(input, &table_[(point + 1) * kTaps]) - low);
  }

  static float dot(const float* x, const float* taps) {
    // Independent lanes let the compiler vectorise without reassociating a
    // single running sum, and keep several multiply-adds in flight.
    constexpr std::size_t kLanes = 32;
    std::array<float, kLanes> acc{};
    for (std::size_t m = 0; m < kTaps; m += kLanes) {
      for (std::size_t lane = 0; lane < kLanes; ++lane) acc[lane] += x[m + lane] * taps[m + lane];
    }
    return sum_lanes<kLanes>(acc.data());
  }

  template <std::size_t kWidth>
  static float sum_lanes(float* acc) {
    if constexpr (kWidth == 1) {
      return acc[0];
    } else {
      for (std::size_t lane = 0; lane < kWidth / 2; ++lane) acc[lane] += acc[lane + kWidth / 2];
      return sum_lanes<kWidth / 2>(acc);
    }
  }

  void build_bank(const std::vector<double>& points);

  std::uint32_t steps_per_sample_;
  // Row p holds the taps at p / kOversampling of a sample, p = 0 .. kOversampling.
  std::vector<float> table_;
  // When the rate has few distinct output positions, one row per position,
  // already interpolated between the two table rows around it.
  std::vector<float> bank_;
};

}  // namespace vorn::audio
