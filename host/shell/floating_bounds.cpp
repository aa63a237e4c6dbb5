/*
 * Reads, writes and judges the saved place of the captions window, and works out the place used in
 * its absence. parse_floating_bounds takes either JSON form and passes its four values through one
 * range check, so both forms obey the same limits. Parsing checks only types and ranges; whether
 * the bounds make sense on the present monitors is left to floating_bounds_usable, which callers
 * have to ask separately.
 */
#include "shell/floating_bounds.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/json_text.h"

namespace vorn::shell {

namespace {

constexpr std::int64_t kMinOverlap = 80;

// Converts only when the number fits T exactly. A number written as 1.5 is refused rather than
// rounded.
template <typename T>
std::optional<T> integer_in_range(const nlohmann::json& value) {
  if (!value.is_number_integer()) return std::nullopt;
  // Unsigned values are compared as unsigned, since one above the signed 64-bit maximum would turn
  // negative in the branch below and could slip under the upper limit.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
    return static_cast<T>(number);
  }
  const auto number = value.get<std::int64_t>();
  // For a 32-bit unsigned T the minimum is 0, so a width of -3 is refused here.
  if (number < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
      number > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
    return std::nullopt;
  }
  return static_cast<T>(number);
}

std::optional<FloatingBounds> from_values(const nlohmann::json& x, const nlohmann::json& y,
                                          const nlohmann::json& width,
                                          const nlohmann::json& height) {
  const auto px = integer_in_range<std::int32_t>(x);
  const auto py = integer_in_range<std::int32_t>(y);
  const auto w = integer_in_range<std::uint32_t>(width);
  const auto h = integer_in_range<std::uint32_t>(height);
  if (!px || !py || !w || !h) return std::nullopt;
  return FloatingBounds{*px, *py, *w, *h};
}

// The length two spans share, negative when there is a gap between them. The 64-bit type leaves
// room for the sum of a 32-bit position and a 32-bit size.
std::int64_t overlap(std::int64_t start_a, std::int64_t length_a, std::int64_t start_b,
                     std::int64_t length_b) {
  return std::min(start_a + length_a, start_b + length_b) - std::max(start_a, start_b);
}

}  // namespace

std::optional<FloatingBounds> parse_floating_bounds(std::string_view text) {
  const auto json = parse_json(text);
  if (!json) return std::nullopt;
  if (json->is_array()) {
    if (json->size() != 4) return std::nullopt;
    return from_values((*json)[0], (*json)[1], (*json)[2], (*json)[3]);
  }
  if (!json->is_object()) return std::nullopt;
  // Checked first because at() throws on a missing key, while the caller is to get nullopt.
  for (const char* key : {"x", "y", "width", "height"}) {
    if (!json->contains(key)) return std::nullopt;
  }
  return from_values(json->at("x"), json->at("y"), json->at("width"), json->at("height"));
}

std::string floating_bounds_json(const FloatingBounds& bounds) {
  // The ordered type writes the keys in the order they are set here; the default one would sort
  // them by name.
  nlohmann::ordered_json json;
  json["x"] = bounds.x;
  json["y"] = bounds.y;
  json["width"] = bounds.width;
  json["height"] = bounds.height;
  return json.dump();
}

bool floating_bounds_usable(const FloatingBounds& bounds, const std::vector<ScreenRect>& monitors) {
  if (bounds.width < 200 || bounds.width > 6000 || bounds.height < 80 || bounds.height > 4000) {
    return false;
  }
  // One monitor has to meet the limit on both axes; an overlap across on one and down on another
  // does not count. With no monitors the answer is false.
  return std::ranges::any_of(monitors, [&](const ScreenRect& monitor) {
    return overlap(monitor.x, monitor.width, bounds.x, bounds.width) >= kMinOverlap &&
           overlap(monitor.y, monitor.height, bounds.y, bounds.height) >= kMinOverlap;
  });
}

Position default_floating_position(const ScreenRect& monitor, double scale,
                                   std::int64_t outer_width, std::int64_t outer_height) {
  // The margins grow with the scale, 24 and 80 becoming 36 and 120 at 1.5, while the outer size
  // must come in physical pixels already.
  return {monitor.x + monitor.width - std::llround(24 * scale) - outer_width,
          monitor.y + monitor.height - std::llround(80 * scale) - outer_height};
}

}  // namespace vorn::shell
