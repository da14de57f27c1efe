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

}  // namespace
}  // namespace vellora::window
