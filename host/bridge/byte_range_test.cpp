/*
 * Runs a table of headers against one file size and length limit, covering open ends, suffixes,
 * clamping and each kind of refusal.
 */
#include "bridge/byte_range.h"

#include <gtest/gtest.h>

namespace vorn::bridge {
namespace {

TEST(ByteRangeTest, ParsesOneSatisfiableRange) {
  struct Case {
    std::string_view header;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> expected;
  };
  // A 1000-byte file, at most 100 bytes an answer.
  const Case cases[] = {
      {"bytes=0-", std::pair{0, 99}},
      {"bytes=0-9", std::pair{0, 9}},
      {"bytes=950-", std::pair{950, 999}},
      {"bytes=990-5000", std::pair{990, 999}},
      {"bytes=-10", std::pair{990, 999}},
      {"bytes=-5000", std::pair{0, 99}},
      {"bytes=1000-", std::nullopt},
      {"bytes=5-4", std::nullopt},
      {"bytes=-0", std::nullopt},
      {"bytes=0-1,5-6", std::nullopt},
      {"bytes=a-", std::nullopt},
      {"items=0-1", std::nullopt},
      {"bytes=", std::nullopt},
  };
  for (const auto& c : cases) {
    // With these sizes "bytes=0-" is cut by the limit to 0-99, while "bytes=950-" stops at the
    // file's end after 50 bytes.
    const auto range = parse_byte_range(c.header, 1000, 100);
    // Converted to a pair, which has the equality and printing that ByteRange does not define.
    const auto got = range ? std::optional(std::pair{range->first, range->last}) : std::nullopt;
    EXPECT_EQ(got, c.expected) << c.header;
  }
}

}  // namespace
}  // namespace vorn::bridge
