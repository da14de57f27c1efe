// Every ending of the program in the window: the closing steps, the exit status, the window gone.
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "window/window_fixture.h"

namespace vellora::window_test {
namespace {

const Step kSpace = pressed("space", Key::chr(' '));
const Step kReturn = pressed("Return", Key::chr(13));

class WindowEndings : public WindowTest {};

TEST_F(WindowEndings, EachEndingKeepsItsExitStatus) {
  enum class Finish { byKeys, closeButton, signal };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    Finish finish;
    int status;
    int signal_number = 0;
  };
  const Case cases[] = {
      {"the break while an answer is typed, then the end-of-run prompt",
       {kSpace, typed("42"), pressed("ctrl+c", Key::chr(3)), settled(kSpace)},
       Finish::byKeys,
       130},
      {"Ctrl-Break", {kSpace, pressed("ctrl+Pause", Key::chr(3)), settled(kSpace)}, Finish::byKeys, 130},
      // Twice the bet leaves the range of a single-precision number.
      {"a run-time report, then the end-of-run prompt",
       {kSpace, typed("-2E38"), kReturn, settled(kSpace)},
       Finish::byKeys,
       1},
      {"the close button at the title's pause", {}, Finish::closeButton, 129},
      {"the close button while an answer is typed", {kSpace, typed("4")}, Finish::closeButton, 129},
      // The ending is set once: closing the window only cuts the prompt short.
      {"the close button at the end-of-run prompt after the break",
       {kSpace, pressed("ctrl+c", Key::chr(3))},
       Finish::closeButton,
       130},
      {"a termination signal", {kSpace}, Finish::signal, 143, SIGTERM},
  };
  if (!startServer()) {
    return;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startGame();
    const auto screens = screensAlong(c.steps);
    ASSERT_TRUE(play(c.steps, screens));
    switch (c.finish) {
      case Finish::byKeys:
        break;
      case Finish::closeButton: {
        const auto window = server->findWindow(kWindowTitle);
        ASSERT_TRUE(window);
        server->askToClose(*window);
        break;
      }
      case Finish::signal:
        game->sendSignal(c.signal_number);
        break;
    }
    const ExitStatus exit = game->waitExit();
    ASSERT_TRUE(exit.exited);
    EXPECT_EQ(exit.code, c.status) << game->errorOutput();
    EXPECT_TRUE(server->waitForNoWindow(kWindowTitle));
    game.reset();
  }
}

// A display that goes away is the window's hang-up, as its close button is: the closing steps run
// (the session's status, 129, says so), and one line of the program's own says why.
TEST_F(WindowEndings, ALostDisplayIsAHangUp) {
  if (!startServer()) {
    return;
  }
  startGame();
  const std::vector<Step> to_bet = {kSpace};
  ASSERT_TRUE(play(to_bet, screensAlong(to_bet)));
  const std::string display = server->display();
  server->kill();
  const ExitStatus exit = game->waitExit(1s);
  ASSERT_TRUE(exit.exited) << "still running 1 s after the display went away";
  EXPECT_EQ(exit.code, 129);
  EXPECT_EQ(game->errorOutput(), "vellora: the display " + display + " went away\n");
}

// A display that goes while the window waits for its answer: Xlib's wait would go round for ever.
// The program ends all the same, with the status of the ending under way.
TEST_F(WindowEndings, ADisplayLostInTheMiddleOfAnAnswerStillEndsTheProgram) {
  if (!startServer()) {
    return;
  }
  {
    SCOPED_TRACE("it hangs while the window closes for a termination signal, then goes");
    startGame();
    const std::vector<Step> to_bet = {kSpace};
    ASSERT_TRUE(play(to_bet, screensAlong(to_bet)));
    const std::string display = server->display();
    server->hang();
    game->sendSignal(SIGTERM);
    // Long enough for the closing window to be waiting for the server.
    std::this_thread::sleep_for(300ms);
    server->kill();
    const ExitStatus exit = game->waitExit(2s);
    ASSERT_TRUE(exit.exited) << "still running 2 s after the display went away";
    EXPECT_EQ(exit.code, 143);
    EXPECT_EQ(game->errorOutput(), "vellora: the display " + display + " went away\n");
  }
  ASSERT_TRUE(startServer());
  {
    SCOPED_TRACE("it goes while the new window waits to be shown");
    server->holdWindowsBack();
    startGame();
    ASSERT_TRUE(server->waitForHeldWindow());
    const std::string display = server->display();
    server->kill();
    const ExitStatus exit = game->waitExit(2s);
    ASSERT_TRUE(exit.exited) << "still running 2 s after the display went away";
    EXPECT_EQ(exit.code, 129);
    EXPECT_EQ(game->errorOutput(), "vellora: the display " + display + " went away\n");
  }
}

TEST_F(WindowEndings, NoDisplayToOpenTheWindowOnIsAStartupFailure) {
  struct Case {
    std::string display;
    std::string says;
  };
  const Case cases[] = {
      {":987", "vellora: no window can be opened (DISPLAY=:987): "},
      {"", "vellora: no window can be opened: neither DISPLAY nor WAYLAND_DISPLAY is set"},
  };
  if (!startServer()) {
    return;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display);
    GameLaunch launch;
    launch.environment = {"DISPLAY=" + c.display};
    startGame(launch);
    const ExitStatus exit = game->waitExit();
    ASSERT_TRUE(exit.exited);
    EXPECT_EQ(exit.code, 1);
    EXPECT_TRUE(game->errorOutput().starts_with(c.says)) << game->errorOutput();
  }
}

}  // namespace
}  // namespace vellora::window_test
