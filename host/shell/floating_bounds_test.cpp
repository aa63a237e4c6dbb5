/*
 * Tests the reading and writing of saved bounds, the check against the monitors and the default
 * corner. All of it is plain arithmetic and text, so no display is needed. The limits are tested
 * from both sides where one pixel decides.
 */
#include "shell/floating_bounds.h"

#include <gtest/gtest.h>

namespace vorn::shell {
namespace {

// 2147483648 and 4294967296 are each one more than their field can hold: a signed 32-bit x and an
// unsigned 32-bit width.
TEST(FloatingBounds, ReadsTheObjectOrTheArrayWithAllFourInRange) {
  const std::pair<const char*, std::optional<FloatingBounds>> cases[] = {
      {R"({"x":-10,"y":20,"width":420,"height":200})", FloatingBounds{-10, 20, 420, 200}},
      {R"([100,200,640,300])", FloatingBounds{100, 200, 640, 300}},
      {R"({"x":1,"y":2,"width":3})", std::nullopt},
      {R"([1,2,3])", std::nullopt},
      {R"({"x":1.5,"y":2,"width":3,"height":4})", std::nullopt},
      {R"({"x":1,"y":2,"width":-3,"height":4})", std::nullopt},
      {R"({"x":2147483648,"y":2,"width":3,"height":4})", std::nullopt},
      {R"({"x":1,"y":2,"width":4294967296,"height":4})", std::nullopt},
      {R"("x")", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& [text, bounds] : cases) EXPECT_EQ(parse_floating_bounds(text), bounds) << text;
  const FloatingBounds saved{-5, 7, 420, 200};
  // The exact text fixes the key order too, and the line after it shows that written bounds read
  // back unchanged.
  EXPECT_EQ(floating_bounds_json(saved), R"({"x":-5,"y":7,"width":420,"height":200})");
  EXPECT_EQ(parse_floating_bounds(floating_bounds_json(saved)), saved);
}

TEST(FloatingBounds, TakesOnlyPlausibleBoundsThatStillMeetAMonitor) {
  // Two monitors side by side, the second ending at x = 3200. A window at 3121 therefore shows 79
  // pixels across, and one at 3120 shows 80.
  const std::vector<ScreenRect> monitors = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  struct Case {
    const char* name;
    FloatingBounds bounds;
    bool usable;
  };
  const Case cases[] = {
      {"on the first monitor", {100, 100, 420, 200}, true},
      {"on the second", {2500, 500, 420, 200}, true},
      {"too narrow", {100, 100, 150, 200}, false},
      {"too tall", {100, 100, 420, 5000}, false},
      {"on a monitor that is gone", {4000, 100, 420, 200}, false},
      {"overlapping by 79 across", {1920 + 1280 - 79, 100, 420, 200}, false},
      {"overlapping by 80 across", {1920 + 1280 - 80, 100, 420, 200}, true},
      {"overlapping by 79 down", {100, 1080 - 79, 420, 200}, false},
  };
  // Each case has a name because the bounds alone would not tell which rule a failure concerns.
  for (const Case& c : cases) {
    EXPECT_EQ(floating_bounds_usable(c.bounds, monitors), c.usable) << c.name;
  }
}

TEST(FloatingBounds, DefaultsToTheBottomRightCorner) {
  const Position at = default_floating_position({0, 0, 1920, 1080}, 1.0, 422, 230);
  EXPECT_EQ(at.x, 1920 - 24 - 422);
  EXPECT_EQ(at.y, 1080 - 80 - 230);
  // A monitor that does not start at 0, at scale 1.5: the margins become 36 and 120, which puts
  // the window at 4134, 1200.
  const Position scaled = default_floating_position({1920, 0, 2880, 1620}, 1.5, 630, 300);
  EXPECT_EQ(scaled.x, 1920 + 2880 - 36 - 630);
  EXPECT_EQ(scaled.y, 1620 - 120 - 300);
}

}  // namespace
}  // namespace vorn::shell
