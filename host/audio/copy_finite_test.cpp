/*
 * Checks that copy_finite appends to its output, zeroes NaN and both infinities, and keeps finite
 * values, even tiny or huge ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "audio/pulse_record_stream.h"

namespace vorn::audio {
namespace {

TEST(CopyFiniteTest, ReplacesInfinitiesAndNansAndCountsThem) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const std::vector<float> packet = {
      0.5F, std::nanf(""), -kInf, kInf, -0.25F, 1e-40F, std::numeric_limits<float>::max()};
  // The 9 already present must survive in front of the seven copied samples.
  std::vector<float> out = {9.0F};
  EXPECT_EQ(copy_finite(packet.data(), packet.size(), out), 3U);
  const std::vector<float> expected = {9.0F, 0.5F,   0.0F,   0.0F,
                                       0.0F, -0.25F, 1e-40F, std::numeric_limits<float>::max()};
  EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace vorn::audio
