/*
 * Shapes samples one at a time without keeping state: soft_limit bends loud values towards full
 * scale, and to_pcm16 turns the NaN it lets through into 0.
 */
#include "audio/sample_shaping.h"

#include <algorithm>
#include <cmath>

namespace vorn::audio {

namespace {

constexpr float kKnee = 0.8F;
// Taken in single precision: 0.19999999, not 0.2.
constexpr float kSoftness = 1.0F - kKnee;

}  // namespace

float soft_limit(float y) {
  const float magnitude = std::fabs(y);
  // Negated so that NaN, which fails the comparison, returns here too.
  if (!(magnitude > kKnee)) return y;
  const float bent = kKnee + kSoftness * std::tanh((magnitude - kKnee) / kSoftness);
  return std::copysign(bent, y);
}

std::int16_t to_pcm16(float y) {
  if (std::isnan(y)) return 0;
  const float scaled = std::round(std::clamp(y, -1.0F, 1.0F) * 32767.0F);
  return static_cast<std::int16_t>(std::clamp(scaled, -32768.0F, 32767.0F));
}

}  // namespace vorn::audio
