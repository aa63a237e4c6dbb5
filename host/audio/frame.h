// The one audio format downstream of capture: 16 kHz mono signed 16-bit
// samples in frames of 320 (20 ms).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace vorn::audio {

inline constexpr std::uint32_t kFrameRate = 16000;
inline constexpr std::size_t kFrameSamples = 320;
inline constexpr std::uint32_t kFrameMs = 20;

using Frame = std::array<std::int16_t, kFrameSamples>;
using FrameView = std::span<const std::int16_t, kFrameSamples>;

// A sample as the two little-endian bytes that cross to the page.
template <typename Byte>
void put_pcm_le16(Byte* out, std::int16_t sample) {
  const auto bits = static_cast<std::uint16_t>(sample);
  out[0] = static_cast<Byte>(bits & 0xFFU);
  out[1] = static_cast<Byte>(bits >> 8U);
}

// Called with every finished frame, on the thread that pushes audio.
using FrameCallback = std::function<void(FrameView)>;

}  // namespace vorn::audio
