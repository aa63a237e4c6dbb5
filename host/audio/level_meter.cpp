#include "audio/level_meter.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace vorn::audio {

namespace {

// 30 messages per second of audio, kept in single precision like the clock.
constexpr float kMessageIntervalMs = 33.333332F;

float frame_rms(FrameView frame) {
  double sum = 0.0;
  for (const std::int16_t sample : frame) sum += static_cast<double>(sample) * sample;
  return static_cast<float>(std::sqrt(sum / kFrameSamples) / 32767.0);
}

}  // namespace

std::optional<float> LevelMeter::on_frame(FrameView frame) {
  const float level = frame_rms(frame);
  // Written so that a NaN level never replaces the held one.
  if (level > held_) held_ = level;
  clock_ms_ += static_cast<float>(kFrameMs);
  if (clock_ms_ < kMessageIntervalMs) return std::nullopt;
  clock_ms_ -= kMessageIntervalMs;
  const float message = held_;
  held_ = 0.0F;
  return message;
}

std::string level_text(float level) {
  if (!std::isfinite(level)) return "null";
  std::array<char, 32> text{};
  const auto written = std::to_chars(text.data(), text.data() + text.size(), level);
  return {text.data(), written.ptr};
}

nlohmann::json level_message(float level) {
  if (!std::isfinite(level)) return nullptr;
  const std::string text = level_text(level);
  double shortest = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), shortest);
  return shortest;
}

}  // namespace vorn::audio
