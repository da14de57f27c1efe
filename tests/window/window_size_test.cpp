// The picture keeps the largest whole scale that fits a resized or fullscreen window, centred in
// black; Alt+Enter switches fullscreen without the game seeing the key.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include "window/window_fixture.h"

namespace vellora::window_test {
namespace {

// The window manager's stand-in for fullscreen requests, for as long as the object lives.
class FullscreenStandIn {
 public:
  explicit FullscreenStandIn(const XServer& server) {
    harness::Command command;
    command.argv = {VELLORA_WM_STANDIN_PATH};
    command.environment = {"DISPLAY=" + server.display()};
    command.fds = {{0, harness::Redirect::pipeToChild()}, {1, harness::Redirect::pipeFromChild()}};
    child_ = harness::Child(command);
    input_ = child_.takePipe(0);
    const harness::Fd output = child_.takePipe(1);
    char ready[8] = {};
    pollfd poller{output.get(), POLLIN, 0};
    ready_ = ::poll(&poller, 1, 5000) == 1 && ::read(output.get(), ready, sizeof ready - 1) > 0 &&
             std::string_view(ready).starts_with("ready");
  }
  // It ends when its input closes.
  ~FullscreenStandIn() {
    input_.reset();
    child_.wait(5s);
  }
  FullscreenStandIn(const FullscreenStandIn&) = delete;
  FullscreenStandIn& operator=(const FullscreenStandIn&) = delete;

  bool ready() const { return ready_; }

 private:
  harness::Child child_;
  harness::Fd input_;
  bool ready_ = false;
};

class WindowSize : public WindowTest {};

TEST_F(WindowSize, AResizedWindowKeepsTheLargestScaleThatFitsCentred) {
  if (!startServer(1600, 1200)) {
    return;
  }
  GameLaunch launch;
  launch.arguments = {"--window", "--scale", "1"};
  startGame(launch);
  const auto title = screensAlong({})[0];
  ASSERT_TRUE(waitForScreen(title, 1));
  struct Case {
    int width;
    int height;
    int scale;
  };
  // The smaller whole quotient decides: 1600x1100 gives 1600/640 = 2 and 1100/480 = 2. Starting
  // from scale 1, the cases grow, shrink and grow again.
  for (const Case& c : {Case{1400, 1000, 2}, Case{700, 500, 1}, Case{1600, 1100, 2}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    server->resize(*server->findWindow(kWindowTitle), c.width, c.height);
    EXPECT_TRUE(waitForScreen(title, c.scale));
  }
}

TEST_F(WindowSize, AltEnterSwitchesFullscreenAndBack) {
  if (!startServer(1600, 1200)) {
    return;
  }
  const FullscreenStandIn window_manager(*server);
  ASSERT_TRUE(window_manager.ready());
  GameLaunch launch;
  launch.arguments = {"--window", "--scale", "1"};
  startGame(launch);
  // The title's pause ends at any key the game sees: it is still there when Alt+Enter is done.
  const auto title = screensAlong({})[0];
  ASSERT_TRUE(waitForScreen(title, 1));
  const XWindow windowed = *server->findWindow(kWindowTitle);
  ASSERT_TRUE(server->xdotool({"key", "alt+Return"}));
  // At 1600x1200 the scale is 2, a 1280x960 picture with black borders of 160 and 120 pixels.
  // Waiting for it ensures the resize has happened before the geometry is read.
  ASSERT_TRUE(waitForScreen(title, 2));
  const XWindow full = *server->findWindow(kWindowTitle);
  EXPECT_EQ(full.x, 0);
  EXPECT_EQ(full.y, 0);
  EXPECT_EQ(full.width, 1600);
  EXPECT_EQ(full.height, 1200);
  ASSERT_TRUE(server->xdotool({"key", "alt+Return"}));
  ASSERT_TRUE(waitForScreen(title, 1));
  const XWindow back = *server->findWindow(kWindowTitle);
  // Only the size is compared with the one before fullscreen, not the position.
  EXPECT_EQ(back.width, windowed.width);
  EXPECT_EQ(back.height, windowed.height);
}

}  // namespace
}  // namespace vellora::window_test
