/*
 * Compares whole placements for typical and extreme monitors, then checks the inputs that give
 * none.
 */
#include "shell/window_fit.h"

#include <gtest/gtest.h>

namespace vorn::shell {
namespace {

struct FitCase {
  std::string what;
  Monitor monitor;
  Placement expected;
};

// For the first row, x is (1920 - 1018) * 0.5 = 451 and y is (1080 - 659) * 0.45 = 189.45, rounded
// to 189. The second row adds the monitor's own x of 1920. At scale 2 the size is the same, but x
// is (3840 - 2036) * 0.5 = 902 because positions are physical.
TEST(WindowFitTest, SizesAndPlacesForTheMonitor) {
  const FitCase cases[] = {
      {"full HD at scale 1", {1920, 1080, 0, 0, 1}, {1018, 659, 451, 189}},
      {"full HD on a second monitor", {1920, 1080, 1920, 0, 1}, {1018, 659, 2371, 189}},
      {"4K at scale 2 (1920 x 1080 logical)", {3840, 2160, 0, 0, 2}, {1018, 659, 902, 379}},
      {"small screen keeps the minimum", {1024, 640, 0, 0, 1}, {880, 560, 72, 36}},
      {"tiny screen never goes below 880 x 560", {800, 600, 0, 0, 1}, {880, 560, -40, 18}},
      {"wide screen caps at 1360 x 850", {5120, 2880, 0, 0, 1}, {1360, 850, 1880, 914}},
  };
  for (const auto& c : cases) {
    const auto placement = fit_main_window(c.monitor);
    ASSERT_TRUE(placement) << c.what;
    EXPECT_EQ(placement->width, c.expected.width) << c.what;
    EXPECT_EQ(placement->height, c.expected.height) << c.what;
    EXPECT_EQ(placement->x_px, c.expected.x_px) << c.what;
    EXPECT_EQ(placement->y_px, c.expected.y_px) << c.what;
  }
}

TEST(WindowFitTest, UnknownMonitorOrScaleKeepsTheConfiguredSize) {
  EXPECT_FALSE(fit_main_window(std::nullopt));
  EXPECT_FALSE(fit_main_window(Monitor{1920, 1080, 0, 0, 0}));
  EXPECT_FALSE(fit_main_window(Monitor{1920, 1080, 0, 0, -1}));
}

}  // namespace
}  // namespace vorn::shell
