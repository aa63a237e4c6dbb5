// The fill rule for an idle loopback, which delivers no packets while the
// page's timeline and the recorder need continuous audio: quiet stretches are
// filled with silence of the same length, at most a second at a time.
#pragma once

#include <chrono>
#include <cstdint>

namespace vorn::audio {

using SteadyTime = std::chrono::steady_clock::time_point;

// Shorter gaps are the ordinary spacing of packets.
inline constexpr std::chrono::milliseconds kSilenceMinGap{20};

struct SilenceFill {
  std::uint64_t frames = 0;  // device frames (samples per channel) of silence to insert
  SteadyTime anchor;         // where the next fill counts from
};

// Nothing below 20 ms; up to 1 s the exact number of frames, the remainder
// carried in the anchor; beyond 1 s one second and the rest of the gap lost.
SilenceFill silence_to_fill(SteadyTime anchor, SteadyTime now, std::uint32_t rate);

}  // namespace vorn::audio
