// Size and place the main window for the monitor it opens on: roomy on large
// screens, never below the minimum, centred and a little above the middle.
#pragma once

#include <cstdint>
#include <optional>

namespace vorn::shell {

struct Monitor {
  double width_px;  // physical pixels
  double height_px;
  double x_px;  // position of the monitor in physical pixels
  double y_px;
  double scale;  // physical pixels per logical pixel
};

struct Placement {
  int width;  // inner size, logical pixels
  int height;
  std::int32_t x_px;  // outer position, physical pixels
  std::int32_t y_px;
};

// nullopt when the monitor is unknown or its scale is not above 0: the
// configured size stays.
std::optional<Placement> fit_main_window(const std::optional<Monitor>& monitor);

}  // namespace vorn::shell
