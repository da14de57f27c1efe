#include "window/layout.h"

#include <gtest/gtest.h>

namespace vellora::window {
namespace {

TEST(PictureLayout, LargestWholeScaleThatFitsCentredInBlack) {
  struct Case {
    int width;
    int height;
    PictureLayout expected;
  };
  const Case cases[] = {
      {640, 480, {1, 0, 0}},        // exactly the picture
      {1279, 959, {1, 319, 239}},   // one pixel short of twice
      {1280, 960, {2, 0, 0}},       //
      {1920, 1080, {2, 320, 60}},   // a wide display: the height decides
      {3840, 2160, {4, 640, 120}},  //
      {1300, 2000, {2, 10, 520}},   // a tall window: the width decides
      {600, 400, {1, -20, -40}},    // smaller than the picture: scale 1, cut at the edges
      {641, 481, {1, 0, 0}},        // odd margins round down
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const PictureLayout layout = layoutIn(c.width, c.height);
    EXPECT_EQ(layout.scale, c.expected.scale);
    EXPECT_EQ(layout.x, c.expected.x);
    EXPECT_EQ(layout.y, c.expected.y);
    EXPECT_EQ(largestScale(c.width, c.height), c.expected.scale);
  }
}

// On a scaled desktop the scale is counted in the display's pixels: the window's size in the
// desktop's units holds the picture whole, even where a unit is a fraction of pixels.
TEST(PictureLayout, AWindowHoldsItsScaleInTheDisplaysPixels) {
  struct Case {
    int scale;
    double pixels_per_unit;
    WindowSize expected;
  };
  const Case cases[] = {
      {1, 1.0, {640, 480}},    //
      {3, 1.0, {1920, 1440}},  //
      {2, 2.0, {640, 480}},    // twice as many pixels: the same area as scale 1 on a plain display
      {1, 2.0, {320, 240}},    //
      {2, 1.5, {854, 640}},    // 853.3 units round up: 1281 pixels hold 1280
      {1, 1.25, {512, 384}},   //
      {2, 1.75, {732, 549}},   // 731.4 and 548.6 units
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " at " << c.pixels_per_unit);
    const WindowSize size = windowSizeFor(c.scale, c.pixels_per_unit);
    EXPECT_EQ(size, c.expected);
    // The size the display gives the window in pixels holds the picture at that scale.
    EXPECT_GE(largestScale(static_cast<int>(size.width * c.pixels_per_unit + 0.5),
                           static_cast<int>(size.height * c.pixels_per_unit + 0.5)),
              c.scale);
  }
}

TEST(PictureLayout, AWindowOpensAtTheChosenScaleOrTheLargestThatFitsInPixels) {
  struct Case {
    int chosen;  // 0: none
    int usable_width;
    int usable_height;
    double pixels_per_unit;
    int expected;
  };
  const Case cases[] = {
      {0, 1024, 768, 1.0, 1},   //
      {0, 1920, 1050, 1.0, 2},  // a panel takes some of the height
      {0, 960, 540, 2.0, 2},    // 1920 x 1080 pixels at 200 %
      {0, 1280, 720, 1.5, 2},   // 1920 x 1080 pixels at 150 %
      {0, 1536, 864, 1.25, 2},  // 1920 x 1080 pixels at 125 %
      {0, 500, 400, 1.0, 1},    // too small for any: 1
      {3, 1024, 768, 1.0, 3},   // --scale decides, even beyond the display
      {1, 960, 540, 2.0, 1},    //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.usable_width << "x" << c.usable_height << " at "
                                    << c.pixels_per_unit);
    EXPECT_EQ(openingScale(c.chosen, c.usable_width, c.usable_height, c.pixels_per_unit), c.expected);
  }
}

}  // namespace
}  // namespace vellora::window
