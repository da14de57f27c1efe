#pragma once

namespace vellora::window {

// Where the 640 x 480 picture goes in an area of the window's pixels: a whole number of pixels per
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

// A window's size in the desktop's units. A scaled desktop (HiDPI) gives each unit more than one of
// the display's pixels: 2 at 200 %, 1.5 at 150 %.
struct WindowSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// The size of a window that holds the picture at `scale` pixels per picture pixel, where each unit
// holds `pixels_per_unit` pixels: rounded up, so that the picture fits whole.
WindowSize windowSizeFor(int scale, double pixels_per_unit);

// The scale a window opens at: `chosen` when the player chose one (--scale), else the largest whole
// scale at which the picture fits, in pixels, the usable area of the display (given in units).
int openingScale(int chosen, int usable_width, int usable_height, double pixels_per_unit);

}  // namespace vellora::window
