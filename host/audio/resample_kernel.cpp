#include "audio/resample_kernel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <numeric>

#include "audio/frame.h"

namespace vorn::audio {

namespace {

constexpr std::size_t kPoints = SincKernel::kTaps * SincKernel::kOversampling;
constexpr double kRelativeCutoff = 0.95;

// Four-term Blackman-Harris, periodic over the table so that it is symmetric
// about the middle point (the kernel's centre).
double blackman_harris(std::size_t point) {
  const double c = std::cos(2.0 * std::numbers::pi * static_cast<double>(point) / kPoints);
  // cos 2x and cos 3x from cos x: one cosine per point keeps creation cheap.
  const double cos2 = 2.0 * c * c - 1.0;
  const double cos3 = (4.0 * c * c - 3.0) * c;
  return 0.35875 - 0.48829 * c + 0.14128 * cos2 - 0.01168 * cos3;
}

double sinc(double x) {
  if (x == 0.0) return 1.0;
  const double angle = std::numbers::pi * x;
  return std::sin(angle) / angle;
}

// Point i lies i / kOversampling - kTaps / 2 input samples after the output
// position; one extra point closes the table at +kTaps / 2 (equal to the first
// by symmetry) so that interpolation never reads past the end.
std::vector<double> kernel_points(double cutoff) {
  std::vector<double> points(kPoints + 1);
  double sum = 0.0;
  for (std::size_t i = 0; i < kPoints; ++i) {
    const double window = blackman_harris(i);
    const double offset = static_cast<double>(i) / SincKernel::kOversampling -
                          static_cast<double>(SincKernel::kAhead);
    points[i] = window * window * sinc(cutoff * offset);
    sum += points[i];
  }
  points[kPoints] = points[0];
  // Each phase sums to about sum / kOversampling; scaling that to 1 keeps a
  // constant signal at its level.
  const double scale = SincKernel::kOversampling / sum;
  for (double& point : points) point *= scale;
  return points;
}

// Input samples at one output position form a cycle of this many steps.
std::uint32_t steps_for_rate(std::uint32_t input_rate) {
  return kFrameRate / std::gcd(input_rate, kFrameRate);
}

// Beyond this, the per-position rows would not stay in cache (512 KiB).
constexpr std::uint32_t kMaxBankRows = 1024;

}  // namespace

// The dot products are nearly all the converter's time; where the processor
// has AVX2 and FMA, a second copy of the loop uses them.
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define VORN_WIDE_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#endif
#endif
#ifndef VORN_WIDE_VECTOR_CLONES
#define VORN_WIDE_VECTOR_CLONES
#endif

VORN_WIDE_VECTOR_CLONES
void SincKernel::convolve(const float* input, KernelPosition& at, KernelPosition stride,
                          std::span<float> out) const {
  KernelPosition next = at;
  for (float& sample : out) {
    sample = apply(input + next.offset, next.fraction);
    next.offset += stride.offset;
    next.fraction += stride.fraction;
    if (next.fraction >= steps_per_sample_) {
      next.fraction -= steps_per_sample_;
      ++next.offset;
    }
  }
  at = next;
}

SincKernel::SincKernel(std::uint32_t input_rate)
    : steps_per_sample_(steps_for_rate(input_rate)), table_((kOversampling + 1) * kTaps) {
  const double ratio = std::min(1.0, static_cast<double>(kFrameRate) / input_rate);
  const std::vector<double> points = kernel_points(kRelativeCutoff * ratio);
  // Tap m of a row multiplies input n - kBehind + m, which lies
  // kTaps - 1 - m whole samples before the output position.
  for (std::size_t row = 0; row <= kOversampling; ++row) {
    for (std::size_t m = 0; m < kTaps; ++m) {
      table_[row * kTaps + m] = static_cast<float>(points[(kTaps - 1 - m) * kOversampling + row]);
    }
  }
  if (steps_per_sample_ <= kMaxBankRows) build_bank(points);
}

void SincKernel::build_bank(const std::vector<double>& points) {
  bank_.resize(static_cast<std::size_t>(steps_per_sample_) * kTaps);
  for (std::size_t step = 0; step < steps_per_sample_; ++step) {
    const std::size_t scaled = step * kOversampling;
    const std::size_t row = scaled / steps_per_sample_;
    const double fraction = static_cast<double>(scaled % steps_per_sample_) / steps_per_sample_;
    for (std::size_t m = 0; m < kTaps; ++m) {
      const std::size_t point = (kTaps - 1 - m) * kOversampling + row;
      const double low = points[point];
      bank_[step * kTaps + m] = static_cast<float>(low + fraction * (points[point + 1] - low));
    }
  }
}

}  // namespace vorn::audio
