/*
 * Paints the badge by coverage: a pixel gets a share from 0 to 1 by how far its centre lies from
 * the badge's centre, and blend() mixes the colour in by that share. draw_state_badge() works
 * directly on the caller's image, with the place taken from badge_geometry(). A state without a
 * colour ends it before a pixel is touched.
 */
#include "shell/tray_badge.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vorn::shell {

namespace {

struct Rgb {
  double red, green, blue;
};

constexpr Rgb kRim{17, 18, 20};

std::optional<Rgb> state_colour(TrayIconState state) {
  switch (state) {
    case TrayIconState::idle:
      return std::nullopt;
    case TrayIconState::live:
      return Rgb{255, 90, 82};
    case TrayIconState::paused:
      return Rgb{165, 168, 173};
    case TrayIconState::connecting:
      return Rgb{226, 176, 74};
  }
  return std::nullopt;
}

// Clamps before the cast, since converting a double outside the target's range is undefined.
std::uint8_t channel(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0, 255.0));
}

// Colour channels mix by coverage; alpha grows toward opaque by it.
void blend(std::uint8_t* pixel, const Rgb& colour, double coverage) {
  if (coverage <= 0) return;
  const std::array<double, 3> channels = {colour.red, colour.green, colour.blue};
  for (std::size_t i = 0; i < channels.size(); ++i) {
    pixel[i] = channel(channels.at(i) * coverage + pixel[i] * (1 - coverage));
  }
  // At coverage 0.5 a transparent pixel goes to 127.5, rounded to 128; an opaque one stays at 255.
  pixel[3] = channel(coverage * (255.0 - pixel[3]) + pixel[3]);
}

}  // namespace

std::optional<TrayIconState> tray_icon_state(std::string_view name) {
  if (name == "idle") return TrayIconState::idle;
  if (name == "live") return TrayIconState::live;
  if (name == "paused") return TrayIconState::paused;
  if (name == "connecting") return TrayIconState::connecting;
  return std::nullopt;
}

BadgeGeometry badge_geometry(int width, int height) {
  const double m = std::min(width, height);
  const double radius = std::max(0.22 * m, 3.0);
  const double rim = std::max(0.07 * m, 1.0);
  return {radius, rim, width - radius - rim, height - radius - rim};
}

void draw_state_badge(RgbaImage& image, TrayIconState state) {
  const auto colour = state_colour(state);
  if (!colour) return;
  const BadgeGeometry badge = badge_geometry(image.width, image.height);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const double d = std::hypot(x + 0.5 - badge.centre_x, y + 0.5 - badge.centre_y);
      std::uint8_t* pixel = &image.pixels.at((static_cast<std::size_t>(y) * image.width + x) * 4);
      // The rim is a full, larger disc, so it must come first for the colour to cover its middle.
      // Each edge fades over one pixel: coverage is 0.5 where d equals that disc's radius and 0
      // from half a pixel beyond it.
      blend(pixel, kRim, std::clamp(badge.radius + badge.rim + 0.5 - d, 0.0, 1.0));
      blend(pixel, *colour, std::clamp(badge.radius + 0.5 - d, 0.0, 1.0));
    }
  }
}

}  // namespace vorn::shell
