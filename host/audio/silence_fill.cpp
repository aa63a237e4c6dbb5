/*
 * Converts the time since the anchor into whole frames and advances the anchor by their duration,
 * so a leftover fraction counts next time.
 */
#include "audio/silence_fill.h"

namespace vorn::audio {

namespace {

constexpr std::chrono::seconds kMaxGap{1};
constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;

}  // namespace

SilenceFill silence_to_fill(SteadyTime anchor, SteadyTime now, std::uint32_t rate) {
  const auto elapsed = now - anchor;
  if (elapsed < kSilenceMinGap) return {0, anchor};
  if (elapsed > kMaxGap) return {rate, now};
  const auto elapsed_ns = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
  // Truncates: 21,333,333 ns at 44100 is 940.8, giving 940 frames.
  const std::uint64_t frames = elapsed_ns * rate / kNanosPerSecond;
  const auto advance = std::chrono::nanoseconds(frames * kNanosPerSecond / rate);
  return {frames, anchor + std::chrono::duration_cast<SteadyTime::duration>(advance)};
}

}  // namespace vorn::audio
