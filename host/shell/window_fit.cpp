/*
 * Works out the size in logical pixels, then converts it back to physical ones to place the
 * window. Width and height each take a share of the screen that shrinks as the screen grows,
 * between a cap and a minimum.
 */
#include "shell/window_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn::shell {

namespace {

constexpr double kMinWidth = 880;
constexpr double kMinHeight = 560;

std::int32_t clamp_to_i32(double value) {
  constexpr double kLow = std::numeric_limits<std::int32_t>::min();
  constexpr double kHigh = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(std::round(value), kLow, kHigh));
}

double fitted_width(double logical_width) {
  // The share falls from 0.72 at 1536 to 0.53 at 1920: 1920 gives 1017.6, rounded to 1018.
  const double t = std::clamp((logical_width - 1536) / 384, 0.0, 1.0);
  const double width =
      std::min(logical_width - 64, std::min(1360.0, (0.72 - 0.19 * t) * logical_width));
  // The minimum is applied last, so it beats the 64 pixel margin and may exceed the screen.
  return std::round(std::max(width, kMinWidth));
}

double fitted_height(double logical_height) {
  const double u = std::clamp((logical_height - 816) / 216, 0.0, 1.0);
  const double height =
      std::min(logical_height - 64, std::min(850.0, (0.76 - 0.15 * u) * logical_height));
  return std::round(std::max(height, kMinHeight));
}

}  // namespace

std::optional<Placement> fit_main_window(const std::optional<Monitor>& monitor) {
  // Written as a negation so that a NaN scale is refused too.
  if (!monitor || !(monitor->scale > 0)) return std::nullopt;
  const double s = monitor->scale;
  const double width = fitted_width(monitor->width_px / s);
  const double height = fitted_height(monitor->height_px / s);
  return Placement{
      .width = static_cast<int>(width),
      .height = static_cast<int>(height),
      .x_px = clamp_to_i32((monitor->width_px - width * s) * 0.5 + monitor->x_px),
      .y_px = clamp_to_i32((monitor->height_px - height * s) * 0.45 + monitor->y_px),
  };
}

}  // namespace vorn::shell
