#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "harness/wayland_server.h"
#include "harness/x_server.h"
#include "window/screens.h"
#include "window/window_game.h"

namespace vellora::window_test {

inline constexpr const char* kWindowTitle = "Vellora";

// One X server and one game on it per test, and the steps to look at what the window shows.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Starts the X server; false (with the test failed) when it does not run.
  bool startServer(int width = 1024, int height = 768);
  void startGame(const GameLaunch& launch = {});

  // Waits until the window shows `expected` at `scale`, centred in black in the window. On failure
  // the message shows both screens as text and the grab is saved as <test name>.ppm.
  ::testing::AssertionResult waitForScreen(const ScreenSnapshot& expected, int scale = 1,
                                           std::chrono::milliseconds timeout = 10s);
  // For each step: waits for the screen before it, then does it; then waits for the screen after
  // the last. `screens` are those of screensAlong for the same steps.
  ::testing::AssertionResult play(const std::vector<Step>& steps, const std::vector<ScreenSnapshot>& screens,
                                  int scale = 1);
  bool send(const Step& step);

  std::unique_ptr<XServer> server;
  std::unique_ptr<WindowGame> game;
};

// One headless Wayland compositor (sway) and one game on it per test, with no X server: what a
// Wayland desktop's player sees.
class WaylandWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Starts the compositor; false (with the test failed) when it does not run.
  bool startServer(const harness::WaylandServer::Options& options);
  void startGame(GameLaunch launch = {});

  // Waits until the window shows `expected` at `scale` (in the output's pixels), centred in black
  // in the window. On failure the message shows both screens as text and the grab is saved as
  // <test name>.ppm.
  ::testing::AssertionResult waitForScreen(const ScreenSnapshot& expected, int scale,
                                           std::chrono::milliseconds timeout = 10s);

  std::unique_ptr<harness::WaylandServer> server;
  std::unique_ptr<WindowGame> game;
};

}  // namespace vellora::window_test
