// Where the captions window goes: its saved bounds ("floating.json" in the
// data directory) when they are plausible and still on a monitor, else the
// bottom-right corner of the monitor it is on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::shell {

struct FloatingBounds {
  std::int32_t x = 0;  // outer position, physical pixels
  std::int32_t y = 0;
  std::uint32_t width = 0;  // inner size, physical pixels
  std::uint32_t height = 0;

  bool operator==(const FloatingBounds&) const = default;
};

struct ScreenRect {
  std::int64_t x = 0;  // physical pixels
  std::int64_t y = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// The object {x, y, width, height}, or an array of the same four numbers in
// that order; all four required, each in its type's range.
std::optional<FloatingBounds> parse_floating_bounds(std::string_view text);
std::string floating_bounds_json(const FloatingBounds& bounds);

// Saved bounds are taken when 200 <= width <= 6000 and 80 <= height <= 4000,
// and some monitor overlaps them by more than 79 pixels both ways.
bool floating_bounds_usable(const FloatingBounds& bounds, const std::vector<ScreenRect>& monitors);

struct Position {
  std::int64_t x;
  std::int64_t y;
};

// 24 logical pixels from the monitor's right edge and 80 from its bottom.
Position default_floating_position(const ScreenRect& monitor, double scale,
                                   std::int64_t outer_width, std::int64_t outer_height);

}  // namespace vorn::shell
