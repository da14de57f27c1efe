/*
 * Drives a game in a real window and compares the pixels on the screen with those expected, once
 * for X and once for Wayland. Both fixtures need the server started before the game, since the
 * game is launched with the server's display. A wait then loops over finding the window, grabbing
 * the screen and cutting the picture out of its centre, until it matches, time runs out or the
 * game ends. A failed match goes through one shared report, which saves the grab and adds what the
 * game wrote to standard error.
 */
#include "window/window_fixture.h"

#include <cmath>
#include <cstdio>
#include <thread>

namespace vellora::window_test {

namespace {

void savePpm(const Grab& grab, const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return;
  }
  std::fprintf(file, "P6\n%d %d\n255\n", grab.width, grab.height);
  for (const std::uint32_t pixel : grab.pixels) {
    // A pixel holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, and each cast keeps
    // the low eight bits: 0x123456 is written as 12 34 56.
    const unsigned char rgb[3] = {static_cast<unsigned char>(pixel >> 16),
                                  static_cast<unsigned char>(pixel >> 8), static_cast<unsigned char>(pixel)};
    std::fwrite(rgb, 1, 3, file);
  }
  std::fclose(file);
}

std::string testName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name) {
    // Parameterised tests have slashes in their names, which would be taken for directories in the
    // file name: "A/B.C/0" becomes "A_B.C_0".
    if (c == '/') {
      c = '_';
    }
  }
  return name;
}

// Why the window does not show `wanted`, with the grab saved for a look.
::testing::AssertionResult mismatch(const Grab& grab, const XWindow& window, const Picture& wanted,
                                    const Picture* shown, bool border_black, int scale, WindowGame* game) {
  auto failure = ::testing::AssertionFailure();
  const std::string path = testName() + ".ppm";
  savePpm(grab, path);
  failure << "the window (" << window.width << "x" << window.height << " at " << window.x << "," << window.y
          << ") does not show the expected picture at scale " << scale << "; the screen is saved as " << path
          << "\nexpected:\n"
          << pictureText(wanted);
  // A test may wait for a screen before it has started a game, so there may be no program to ask.
  if (game) {
    if (const std::string said = game->errorOutput(); !said.empty()) {
      failure << "the program wrote to standard error:\n" << said << "\n";
    }
  }
  if (!border_black) {
    failure << "the window is not black around the picture\n";
  }
  // Without a picture there is nothing to compare pixel by pixel, so the report ends before the
  // count below dereferences it.
  if (shown == nullptr) {
    return failure << "shown: not the picture at that scale and place";
  }
  std::size_t differing = 0;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    differing += wanted[i] != (*shown)[i] ? 1 : 0;
  }
  return failure << "shown (" << differing << " pixels differ):\n" << pictureText(*shown);
}

}  // namespace

void WindowTest::SetUp() {
  if (!XServer::toolsInstalled()) {
    GTEST_SKIP() << "Xvfb and xdotool are needed";
  }
}

// The expectation marks the test as failed but does not end it, so the caller has to return on
// false. A test that starts several servers in turn drops the game first and then the server.
bool WindowTest::startServer(int width, int height) {
  server = std::make_unique<XServer>(width, height);
  EXPECT_EQ(server->failure(), "");
  return server->failure().empty();
}

void WindowTest::startGame(const GameLaunch& launch) {
  game = std::make_unique<WindowGame>(*server, launch);
}

::testing::AssertionResult WindowTest::waitForScreen(const ScreenSnapshot& expected, int scale,
                                                     std::chrono::milliseconds timeout) {
  const auto wanted = pictureOf(expected);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  Grab grab;
  std::unique_ptr<Picture> shown;
  std::optional<XWindow> window;
  bool border_black = false;
  for (;;) {
    window = server->findWindow(kWindowTitle);
    if (window) {
      grab = server->grabScreen();
      // The space left over is split evenly. With a 640x480 picture at scale 2, a 1400x1000 window
      // leaves 120 by 40 pixels, so the picture starts 60 right of and 20 below the window's
      // corner.
      const int x = window->x + (window->width - kPictureWidth * scale) / 2;
      const int y = window->y + (window->height - kPictureHeight * scale) / 2;
      shown = pictureIn(grab, x, y, scale);
      border_black = blackAround(grab, *window, x, y, scale);
      if (shown && *shown == *wanted && border_black) {
        return ::testing::AssertionSuccess();
      }
    }
    // Checked after the look, so the screen is examined at least once however short the timeout
    // is. A game that has ended will draw nothing more, so waiting for the deadline would be
    // pointless.
    if (std::chrono::steady_clock::now() > deadline || (game && !game->running())) {
      break;
    }
    std::this_thread::sleep_for(20ms);
  }
  if (!window) {
    return ::testing::AssertionFailure() << "no window titled " << kWindowTitle << " is shown";
  }
  return mismatch(grab, *window, *wanted, shown.get(), border_black, scale, game.get());
}

bool WindowTest::send(const Step& step) {
  // The pause comes before the input, when play has already seen the screen the step starts from.
  std::this_thread::sleep_for(step.settle);
  return server->xdotool(step.xdotool);
}

::testing::AssertionResult WindowTest::play(const std::vector<Step>& steps,
                                            const std::vector<ScreenSnapshot>& screens, int scale) {
  // screens[k] is what must be visible before steps[k], so each input is sent only once the effect
  // of the one before has been drawn.
  for (std::size_t k = 0; k < steps.size(); ++k) {
    if (k >= screens.size()) {
      return ::testing::AssertionFailure() << "the game ended on its own model before step " << k;
    }
    if (auto shown = waitForScreen(screens[k], scale); !shown) {
      return shown << "\n(before step " << k << ": xdotool " << steps[k].xdotool.back() << ")";
    }
    if (!send(steps[k])) {
      return ::testing::AssertionFailure() << "xdotool failed at step " << k;
    }
  }
  // One screen more than steps means the game is still running after the last step. With equal
  // counts the last step ends the game and no screen is left to wait for.
  if (screens.size() > steps.size()) {
    return waitForScreen(screens[steps.size()], scale) << "\n(after the last step)";
  }
  return ::testing::AssertionSuccess();
}

void WaylandWindowTest::SetUp() {
  if (!harness::WaylandServer::toolsInstalled()) {
    GTEST_SKIP() << "sway, swaymsg, grim and wtype are needed";
  }
}

bool WaylandWindowTest::startServer(const harness::WaylandServer::Options& options) {
  server = std::make_unique<harness::WaylandServer>(options);
  EXPECT_EQ(server->failure(), "");
  return server->failure().empty();
}

// The launch is a copy, so the caller's is left unchanged. The entry goes in front because later
// ones win, which lets a test's own LSAN_OPTIONS replace it.
void WaylandWindowTest::startGame(GameLaunch launch) {
  // Mesa's EGL driver, which SDL's Wayland windows draw through, is unloaded when SDL quits, so
  // what it leaves behind can no longer be named or told from a leak of the game's; the game's own
  // allocations are checked by the X tests, which run the same code.
  launch.environment.insert(launch.environment.begin(), "LSAN_OPTIONS=detect_leaks=0");
  game = std::make_unique<WindowGame>(server->clientEnvironment(), launch);
}

::testing::AssertionResult WaylandWindowTest::waitForScreen(const ScreenSnapshot& expected, int scale,
                                                            std::chrono::milliseconds timeout) {
  const auto wanted = pictureOf(expected);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The compositor reports the window in its own units, and this factor turns them into pixels of
  // the grab.
  const double units = server->scale();
  Grab grab;
  std::unique_ptr<Picture> shown;
  std::optional<XWindow> window;
  bool border_black = false;
  for (;;) {
    if (const std::optional<harness::Toplevel> toplevel = server->findWindow(kWindowTitle)) {
      // The window in the output's pixels; at a fractional scale its edges may fall on either side
      // of a pixel, so the picture is looked for a pixel either way too.
      window = XWindow{0,
                       static_cast<int>(std::lround(toplevel->x * units)),
                       static_cast<int>(std::lround(toplevel->y * units)),
                       static_cast<int>(std::lround(toplevel->width * units)),
                       static_cast<int>(std::lround(toplevel->height * units)),
                       kWindowTitle};
      grab = server->grabScreen();
      const int x = window->x + (window->width - kPictureWidth * scale) / 2;
      const int y = window->y + (window->height - kPictureHeight * scale) / 2;
      // A whole factor such as 2 puts every edge on a pixel, so only the centred place is tried.
      // With 1.5 an edge at 333 falls on 499.5, so the slack is 1 and nine places are tried.
      const int slack = units == std::floor(units) ? 0 : 1;
      // The window less its uncertain edge pixels, which may belong to what lies behind it and so
      // need not be black.
      const XWindow inside{0,
                           window->x + slack,
                           window->y + slack,
                           window->width - 2 * slack,
                           window->height - 2 * slack,
                           kWindowTitle};
      for (int dy = -slack; dy <= slack; ++dy) {
        for (int dx = -slack; dx <= slack; ++dx) {
          shown = pictureIn(grab, x + dx, y + dy, scale);
          border_black = blackAround(grab, inside, x + dx, y + dy, scale);
          if (shown && *shown == *wanted && border_black) {
            return ::testing::AssertionSuccess();
          }
        }
      }
      // The loop leaves the result of its last offset behind. The centred place is read again so
      // that a failure report describes that one.
      shown = pictureIn(grab, x, y, scale);
      border_black = blackAround(grab, inside, x, y, scale);
    }
    if (std::chrono::steady_clock::now() > deadline || (game && !game->running())) {
      break;
    }
    std::this_thread::sleep_for(20ms);
  }
  if (!window) {
    return ::testing::AssertionFailure() << "no window titled " << kWindowTitle << " is shown";
  }
  return mismatch(grab, *window, *wanted, shown.get(), border_black, scale, game.get());
}

}  // namespace vellora::window_test
