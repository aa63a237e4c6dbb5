/*
 * Draws the icon pixel by pixel from rounded boxes whose sizes are fractions of the icon's size,
 * so it scales to any size asked for. For each pixel, app_icon asks coverage how much of it the
 * tile and the lines fill, and coverage asks inside about a grid of points in the pixel. The
 * lines' share sets the colour and the tile's share sets the alpha.
 */
#include "shell/app_icon.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vorn::shell {

namespace {

constexpr int kSamples = 4;  // per axis, for smooth edges

struct Box {
  double left, top, right, bottom, radius;
};

// Whether the point lies in the rounded box.
bool inside(const Box& box, double x, double y) {
  // The nearest point of the box shrunk by its radius; a point farther from it than the radius is
  // in a cut-off corner. With a box from 0 to 10 and radius 2, (0.5, 0.5) is measured from (2, 2):
  // about 2.12, so outside.
  const double cx = std::clamp(x, box.left + box.radius, box.right - box.radius);
  const double cy = std::clamp(y, box.top + box.radius, box.bottom - box.radius);
  return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom &&
         std::hypot(x - cx, y - cy) <= box.radius;
}

double coverage(const Box& box, int px, int py) {
  int hits = 0;
  for (int sy = 0; sy < kSamples; ++sy) {
    for (int sx = 0; sx < kSamples; ++sx) {
      // The half step puts the samples at the middle of their cells: 0.125, 0.375, 0.625 and 0.875
      // of the pixel. With 8 of the 16 inside, the coverage is 0.5.
      hits += inside(box, px + (sx + 0.5) / kSamples, py + (sy + 0.5) / kSamples) ? 1 : 0;
    }
  }
  return static_cast<double>(hits) / (kSamples * kSamples);
}

}  // namespace

RgbaImage app_icon(int size) {
  const double s = size;
  RgbaImage image{size, size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 4)};
  const Box tile{0.04 * s, 0.04 * s, 0.96 * s, 0.96 * s, 0.22 * s};
  const std::array<Box, 3> lines = {{
      {0.2 * s, 0.3 * s, 0.8 * s, 0.4 * s, 0.05 * s},
      {0.2 * s, 0.47 * s, 0.68 * s, 0.57 * s, 0.05 * s},
      {0.2 * s, 0.64 * s, 0.52 * s, 0.74 * s, 0.05 * s},
  }};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double tile_cover = coverage(tile, x, y);
      double line_cover = 0;
      // The largest share is enough because the three lines do not overlap.
      for (const Box& line : lines) line_cover = std::max(line_cover, coverage(line, x, y));
      std::uint8_t* pixel = &image.pixels.at((static_cast<std::size_t>(y) * size + x) * 4);
      // White lines over the blue tile, both with soft edges.
      const double mix = line_cover;
      // A mix of 0 gives the tile's colour and 1 gives white; red at 0.5 is 40 + 107.5, rounded to
      // 148.
      pixel[0] = static_cast<std::uint8_t>(std::lround(40 + (255 - 40) * mix));
      pixel[1] = static_cast<std::uint8_t>(std::lround(98 + (255 - 98) * mix));
      pixel[2] = static_cast<std::uint8_t>(std::lround(214 + (255 - 214) * mix));
      // The colour is not multiplied by the alpha, so edge pixels keep the full blue and only grow
      // transparent.
      pixel[3] = static_cast<std::uint8_t>(std::lround(255 * tile_cover));
    }
  }
  return image;
}

}  // namespace vorn::shell
