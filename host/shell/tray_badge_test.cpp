/*
 * Checks the badge's numbers and its pixels on small square images that start fully transparent.
 * The drawing test looks up sample points through badge_geometry(), so it follows the geometry,
 * while the geometry test pins that to fixed values. The last test covers the names a state can
 * have.
 */
#include "shell/tray_badge.h"

#include <gtest/gtest.h>

namespace vorn::shell {
namespace {

RgbaImage transparent(int size) {
  return {size, size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 4, 0)};
}

std::array<int, 4> pixel(const RgbaImage& image, int x, int y) {
  const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 4;
  return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}

TEST(TrayBadge, GeometryFollowsTheIconSize) {
  const BadgeGeometry big = badge_geometry(32, 32);
  EXPECT_NEAR(big.radius, 7.04, 1e-9);
  EXPECT_NEAR(big.rim, 2.24, 1e-9);
  EXPECT_NEAR(big.centre_x, 32 - 7.04 - 2.24, 1e-9);
  const BadgeGeometry small = badge_geometry(16, 16);
  EXPECT_NEAR(small.radius, 3.52, 1e-9);
  EXPECT_NEAR(small.rim, 1.12, 1e-9);
  // The shorter side counts: 0.22 * 8 = 1.76 and 0.07 * 8 = 0.56 are both below their floors, so 3
  // and 1 apply.
  const BadgeGeometry tiny = badge_geometry(8, 12);
  EXPECT_NEAR(tiny.radius, 3.0, 1e-9);
  EXPECT_NEAR(tiny.rim, 1.0, 1e-9);
}

TEST(TrayBadge, EachStateHasItsColourInADarkRimAndIdleDrawsNothing) {
  struct Case {
    const char* state;
    std::array<int, 4> centre;
  };
  const Case cases[] = {{"live", {255, 90, 82, 255}},
                        {"paused", {165, 168, 173, 255}},
                        {"connecting", {226, 176, 74, 255}}};
  for (const Case& c : cases) {
    RgbaImage image = transparent(32);
    draw_state_badge(image, *tray_icon_state(c.state));
    const BadgeGeometry badge = badge_geometry(32, 32);
    // The centre 22.72 truncates to pixel 22, whose middle is about 0.31 away, so the colour
    // covers it fully and no rim shows through.
    EXPECT_EQ(pixel(image, static_cast<int>(badge.centre_x), static_cast<int>(badge.centre_y)),
              c.centre)
        << c.state;
    // Just outside the disc, inside the rim.
    const int rim_x = static_cast<int>(badge.centre_x + badge.radius + badge.rim / 2);
    EXPECT_EQ(pixel(image, rim_x, static_cast<int>(badge.centre_y)),
              (std::array<int, 4>{17, 18, 20, 255}))
        << c.state;
    EXPECT_EQ(pixel(image, 0, 0), (std::array<int, 4>{0, 0, 0, 0})) << "the corner stays";
  }
  RgbaImage idle = transparent(16);
  const RgbaImage before = idle;
  draw_state_badge(idle, TrayIconState::idle);
  EXPECT_EQ(idle.pixels, before.pixels);
}

TEST(TrayBadge, OnlyTheFourStatesAreKnown) {
  EXPECT_FALSE(tray_icon_state("recording").has_value());
  EXPECT_FALSE(tray_icon_state("").has_value());
  // Names are matched with their case.
  EXPECT_FALSE(tray_icon_state("Live").has_value());
  EXPECT_EQ(tray_icon_state("idle"), TrayIconState::idle);
}

}  // namespace
}  // namespace vorn::shell
