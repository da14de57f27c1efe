// The window on a Wayland desktop with no X server: a headless sway, typed at with wtype and read
// back with grim. The window appears, plays pixel-exact, ends like a hang-up when it is closed, and
// opens sharp on scaled outputs, fractional ones too.
#include <gtest/gtest.h>

#include "window/window_fixture.h"

namespace vellora::window_test {
namespace {

class WaylandWindow : public WaylandWindowTest {};

TEST_F(WaylandWindow, PlaysPixelExactAndAClosedWindowEndsTheGameAsAHangUp) {
  // What wtype does for each step, beside the keys the game's model gets.
  struct Typed {
    std::vector<std::string> wtype;
    Step step;
  };
  const std::vector<Typed> typing = {{{"-k", "space"}, pressed("space", Key::chr(' '))},
                                     {{"25"}, typed("25")}};
  std::vector<Step> steps;
  for (const Typed& t : typing) {
    steps.push_back(t.step);
  }
  const std::vector<ScreenSnapshot> screens = screensAlong(steps);
  ASSERT_EQ(screens.size(), steps.size() + 1);

  if (!startServer({})) {
    return;
  }
  startGame();
  for (std::size_t k = 0; k < typing.size(); ++k) {
    ASSERT_TRUE(waitForScreen(screens[k], 1)) << "before step " << k;
    ASSERT_TRUE(server->wtype(typing[k].wtype)) << "wtype failed at step " << k;
  }
  ASSERT_TRUE(waitForScreen(screens.back(), 1)) << "with the bet typed";
  EXPECT_NE(pictureText(*pictureOf(screens.back())).find("BET? 25"), std::string::npos);

  // The compositor asks the window to close, as its close button or a shortcut does.
  ASSERT_TRUE(server->swaymsg({"[title=\"" + std::string(kWindowTitle) + "\"]", "kill"}));
  const ExitStatus exit = game->waitExit();
  ASSERT_TRUE(exit.exited);
  EXPECT_EQ(exit.code, 129) << game->errorOutput();
  EXPECT_TRUE(server->waitForNoWindow(kWindowTitle));
}

// A window opens at a whole scale of the output's pixels: on a 1920 x 1080 output it covers 1280 x
// 960 of them, with each pixel of the picture a 2 x 2 block, whatever the output's scale.
TEST_F(WaylandWindow, OpensSharpOnScaledOutputsInTheOutputsPixels) {
  struct Case {
    double scale;
    harness::Toplevel size;  // in the output's units
  };
  for (const Case& c : {Case{2.0, {0, 0, 640, 480}}, Case{1.5, {0, 0, 854, 640}}}) {
    SCOPED_TRACE(testing::Message() << "output scale " << c.scale);
    if (!startServer({1920, 1080, c.scale, true})) {
      return;
    }
    startGame();
    EXPECT_TRUE(waitForScreen(screensAlong({})[0], 2));
    const std::optional<harness::Toplevel> window = server->findWindow(kWindowTitle);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->width, c.size.width);
    EXPECT_EQ(window->height, c.size.height);
    game.reset();
    server.reset();
  }
}

}  // namespace
}  // namespace vellora::window_test
