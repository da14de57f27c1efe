// Redirected standard input keeps its meaning with the window: every answer comes from it, and the
// window only shows the game.
#include <gtest/gtest.h>

#include <thread>

#include "window/window_fixture.h"

namespace vellora::window_test {
namespace {

class WindowInput : public WindowTest {};

TEST_F(WindowInput, AnswersFromARedirectedInputAndNoneFromTheWindow) {
  if (!startServer()) {
    return;
  }
  GameLaunch launch;
  launch.piped_input = true;
  startGame(launch);
  const auto screens = screensAlong(
      {pressed("space", Key::chr(' ')), typed("12"), typed("3"), pressed("Return", Key::chr(13))});
  ASSERT_TRUE(waitForScreen(screens[0]));
  game->writeInput(" ");
  ASSERT_TRUE(waitForScreen(screens[1]));
  game->writeInput("12");
  ASSERT_TRUE(waitForScreen(screens[2]));
  // Keys typed at the window go nowhere.
  ASSERT_TRUE(server->xdotool({"type", "99"}));
  std::this_thread::sleep_for(200ms);
  game->writeInput("3");
  ASSERT_TRUE(waitForScreen(screens[3]));
  // The input ends before the line does: a run-time report, and no prompt that would wait for a key.
  game->endInput();
  const ExitStatus exit = game->waitExit();
  ASSERT_TRUE(exit.exited);
  EXPECT_EQ(exit.code, 1);
  EXPECT_NE(game->errorOutput().find("Input past end of file"), std::string::npos) << game->errorOutput();
}

}  // namespace
}  // namespace vellora::window_test
