#include "audio/silence_fill.h"

#include <gtest/gtest.h>

namespace vorn::audio {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

struct FillCase {
  nanoseconds gap;
  std::uint32_t rate;
  std::uint64_t frames;
  nanoseconds anchor_advance;  // how far the anchor moves
};

TEST(SilenceFillTest, FillsExactFramesUpToASecondAndCarriesTheRemainder) {
  const SteadyTime anchor{};
  const FillCase cases[] = {
      {milliseconds(19), 48000, 0, nanoseconds(0)},
      {milliseconds(20), 48000, 960, milliseconds(20)},
      // 25 ms + 10 µs at 44.1 kHz: 1102 frames, the fraction stays for the next cycle.
      {nanoseconds(25'010'000), 44100, 1102, nanoseconds(24'988'662)},
      {milliseconds(1000), 16000, 16000, milliseconds(1000)},
      // Beyond a second: one second only, and the rest of the gap is dropped.
      {milliseconds(3000), 48000, 48000, milliseconds(3000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gap.count());
    const SilenceFill fill = silence_to_fill(anchor, anchor + c.gap, c.rate);
    EXPECT_EQ(fill.frames, c.frames);
    EXPECT_EQ(fill.anchor - anchor, c.anchor_advance);
  }
}

TEST(SilenceFillTest, SuccessiveCyclesAddUpToTheElapsedTime) {
  SteadyTime anchor{};
  SteadyTime now{};
  std::uint64_t total = 0;
  for (int cycle = 0; cycle < 100; ++cycle) {
    now += nanoseconds(21'333'333);
    const SilenceFill fill = silence_to_fill(anchor, now, 44100);
    total += fill.frames;
    anchor = fill.anchor;
  }
  // 2.1333333 s at 44.1 kHz, less at most the one frame still carried.
  EXPECT_GE(total, 94079U);
  EXPECT_LE(total, 94080U);
}

}  // namespace
}  // namespace vorn::audio
