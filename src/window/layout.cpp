/*
 * Plain arithmetic without state that places the picture in an area of pixels and converts between
 * pixels and desktop units.
 */
#include "window/layout.h"

#include <algorithm>
#include <cmath>

#include "render/picture.h"

namespace vellora::window {

namespace {

// Units for `pixels` pixels, rounded up; a hair of tolerance keeps 1280 / (1280 / 640.0) at 640.
int unitsFor(int pixels, double pixels_per_unit) {
  return static_cast<int>(std::ceil(pixels / pixels_per_unit - 1e-6));
}

}  // namespace

int largestScale(int width, int height) {
  // Whole division rounds down: 1920 x 1080 gives min(3, 2), so scale 2.
  return std::max(1, std::min(width / kPictureWidth, height / kPictureHeight));
}

PictureLayout layoutIn(int width, int height) {
  PictureLayout layout;
  layout.scale = largestScale(width, height);
  layout.x = (width - kPictureWidth * layout.scale) / 2;
  layout.y = (height - kPictureHeight * layout.scale) / 2;
  return layout;
}

WindowSize windowSizeFor(int scale, double pixels_per_unit) {
  // A ratio of zero or less counts as 1, which also avoids dividing by zero.
  const double ratio = pixels_per_unit > 0 ? pixels_per_unit : 1.0;
  return {unitsFor(kPictureWidth * scale, ratio), unitsFor(kPictureHeight * scale, ratio)};
}

int openingScale(int chosen, int usable_width, int usable_height, double pixels_per_unit) {
  if (chosen > 0) {
    return chosen;
  }
  const double ratio = pixels_per_unit > 0 ? pixels_per_unit : 1.0;
  // The cast cuts off fractions; without the tolerance, 1279.9999999 would become 1279 and lose a
  // whole scale.
  return largestScale(static_cast<int>(usable_width * ratio + 1e-6),
                      static_cast<int>(usable_height * ratio + 1e-6));
}

}  // namespace vellora::window
