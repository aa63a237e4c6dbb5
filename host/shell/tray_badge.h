// The tray icon's state badge: a filled disc with a dark rim in the icon's
// bottom-right corner, drawn with anti-aliased edges onto RGBA pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vorn::shell {

enum class TrayIconState { idle, live, paused, connecting };

// "idle", "live", "paused" or "connecting"; nullopt for anything else.
std::optional<TrayIconState> tray_icon_state(std::string_view name);

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // row by row, 4 bytes a pixel
};

struct BadgeGeometry {
  double radius;
  double rim;
  double centre_x;  // pixel units from the top-left corner
  double centre_y;
};

// For an icon of w x h: m = min(w, h), radius max(0.22 m, 3), rim
// max(0.07 m, 1), centre (w - radius - rim, h - radius - rim).
BadgeGeometry badge_geometry(int width, int height);

// Idle draws nothing; the other states a disc of their colour in a rim.
void draw_state_badge(RgbaImage& image, TrayIconState state);

}  // namespace vorn::shell
