#pragma once

namespace vellora::window {

// Where the 640 x 480 picture goes in an area of the window: a whole number of window pixels per
// picture pixel, so that pixels stay sharp, and centred, with black around it.
struct PictureLayout {
  int scale = 1;
  int x = 0;  // the picture's top left corner in the area (negative when the area is smaller)
  int y = 0;
};

// The largest whole scale at which the picture fits `width` x `height`; 1 when even that does not fit.
int largestScale(int width, int height);

// The picture at the largest scale that fits the area, centred.
PictureLayout layoutIn(int width, int height);

}  // namespace vellora::window
