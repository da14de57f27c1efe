// The window shows the reference look, pixel for pixel, at a whole scale.
#include <gtest/gtest.h>

#include "window/window_fixture.h"

namespace vellora::window_test {
namespace {

const Step kSpace = pressed("space", Key::chr(' '));

class WindowLook : public WindowTest {};

TEST_F(WindowLook, TitleScreenAtTheLargestScaleThatFitsOrTheOneAskedFor) {
  struct Case {
    int screen_width;
    int screen_height;
    std::vector<std::string> arguments;
    int scale;
  };
  const Case cases[] = {
      {1024, 768, {"--window"}, 1},
      {1600, 1200, {"--window"}, 2},
      {1600, 1200, {"--window", "--scale", "1"}, 1},
      {2000, 1500, {"--window", "--scale=3"}, 3},
  };
  const std::vector<ScreenSnapshot> screens = screensAlong({});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.screen_width << "x" << c.screen_height << ", scale " << c.scale);
    if (!startServer(c.screen_width, c.screen_height)) {
      return;
    }
    GameLaunch launch;
    launch.arguments = c.arguments;
    startGame(launch);
    const auto window = server->waitForWindow(kWindowTitle);
    ASSERT_TRUE(window) << game->errorOutput();
    EXPECT_EQ(window->width, 640 * c.scale);
    EXPECT_EQ(window->height, 480 * c.scale);
    EXPECT_TRUE(waitForScreen(screens[0], c.scale));
    // A new window is where the player types.
    EXPECT_EQ(server->focusWindow(), window->id);
    game.reset();
    server.reset();
  }
}

TEST_F(WindowLook, TypedAnswerWithTheCursorInBothModes) {
  if (!startServer()) {
    return;
  }
  startGame();
  // The overwrite cursor after the text and over its last character, then the insert cursor there.
  const std::vector<Step> steps = {kSpace, typed("12"), pressed("Left", Key::of(KeyKind::left)),
                                   pressed("Insert", Key::of(KeyKind::insert))};
  const auto screens = screensAlong(steps);
  ASSERT_EQ(screens.size(), steps.size() + 1);
  ASSERT_TRUE(screens[2].cursor_shown);
  EXPECT_FALSE(screens[3].cursor_insert);
  EXPECT_TRUE(screens[4].cursor_insert);
  EXPECT_TRUE(play(steps, screens));
}

}  // namespace
}  // namespace vellora::window_test
