/*
 * Fits the picture by integer division: 1500 x 1000 gives scale min(2, 2) = 2, then x = (1500 -
 * 1280) / 2 = 110 and y = 20.
 */
#include "window/layout.h"

#include <algorithm>

#include "render/picture.h"

namespace vellora::window {

int largestScale(int width, int height) {
  return std::max(1, std::min(width / kPictureWidth, height / kPictureHeight));
}

PictureLayout layoutIn(int width, int height) {
  PictureLayout layout;
  layout.scale = largestScale(width, height);
  layout.x = (width - kPictureWidth * layout.scale) / 2;
  layout.y = (height - kPictureHeight * layout.scale) / 2;
  return layout;
}

}  // namespace vellora::window
