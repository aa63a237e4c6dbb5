// What happens to every 16 kHz sample before it joins a frame: an 80 Hz
// high-pass against rumble and DC, a soft limiter, and the conversion to
// 16-bit integers.
#pragma once

#include <cstdint>

namespace vorn::audio {

// Second-order Butterworth high-pass at 80 Hz for 16 kHz (Q = 1/sqrt(2),
// bilinear transform), transposed direct form II in single precision.
class HighPassFilter {
 public:
  float process(float x) {
    const float y = kB0 * x + s1_;
    s1_ = kB1 * x - kA1 * y + s2_;
    s2_ = kB2 * x - kA2 * y;
    return y;
  }

 private:
  static constexpr float kB0 = 0.97803050F;
  static constexpr float kB1 = -1.95606101F;
  static constexpr float kB2 = 0.97803050F;
  static constexpr float kA1 = -1.95557833F;
  static constexpr float kA2 = 0.95654368F;

  float s1_ = 0.0F;
  float s2_ = 0.0F;
};

// Magnitudes above 0.8 bend smoothly towards 1 instead of clipping; smaller
// ones and NaN pass unchanged.
float soft_limit(float y);

// Clamps to [-1, 1] and scales by 32767, rounding halves away from zero, so
// -32768 never occurs; NaN gives 0.
std::int16_t to_pcm16(float y);

}  // namespace vorn::audio
