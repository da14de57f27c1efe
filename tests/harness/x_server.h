#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/grab.h"
#include "harness/spawn.h"

namespace vellora::harness {

using namespace std::chrono_literals;

// A top-level window as the X server has it.
struct XWindow {
  unsigned long id = 0;
  int x = 0;  // the inside of the window, on the screen
  int y = 0;
  int width = 0;
  int height = 0;
  std::string title;
};

// A private X server for one test or benchmark: Xvfb on a free display number, with no window
// manager, and a connection of the caller's own to look at it. Xvfb ends with the object.
class XServer {
 public:
  XServer(int width, int height);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // Whether Xvfb and xdotool are installed; the tests skip without them.
  static bool toolsInstalled();

  // Empty when the server runs; otherwise why it does not.
  const std::string& failure() const { return failure_; }
  // ":N", for DISPLAY.
  const std::string& display() const { return display_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // The whole screen, or a part of it, as the server shows it.
  Grab grabScreen() const;
  Grab grab(int x, int y, int width, int height) const;
  // The mapped top-level window with this title.
  std::optional<XWindow> findWindow(std::string_view title) const;
  // Waits until it is mapped (or until it is gone, with `mapped` false).
  std::optional<XWindow> waitForWindow(std::string_view title, std::chrono::milliseconds timeout = 10s) const;
  bool waitForNoWindow(std::string_view title, std::chrono::milliseconds timeout = 10s) const;
  // The window whose keyboard focus it is (0 for none or the root).
  unsigned long focusWindow() const;

  // What a window manager does for the close button: asks the window to close (WM_DELETE_WINDOW).
  void askToClose(const XWindow& window) const;
  // Moves a window to the top left corner at this size, as a user dragging its frame would.
  void resize(const XWindow& window, int width, int height) const;

  // Ends Xvfb at once, as a crash of the display would; the test's own connection closes first.
  // Nothing else of the server can be used afterwards.
  void kill();
  // Xvfb stops answering, as a display that hangs does, until kill() ends it. The test's own
  // connection closes first: only kill() is left to call.
  void hang();
  // Holds every top-level window's request to be shown, as a window manager that never gets round
  // to it would: from now on no new window appears.
  void holdWindowsBack() const;
  // After holdWindowsBack: waits until a window has asked to be shown.
  bool waitForHeldWindow(std::chrono::milliseconds timeout = 10s) const;

  // Runs xdotool with these arguments on this display and waits for it; true when it succeeded.
  bool xdotool(const std::vector<std::string>& arguments) const;

 private:
  // Closes the test's own connection, then ends Xvfb with `signal_number` and reaps it.
  void stop(int signal_number);
  void closeConnection();
  struct Connection;
  int width_;
  int height_;
  Child server_;
  std::string display_;
  std::string failure_;
  Connection* connection_ = nullptr;
  bool hung_ = false;
};

}  // namespace vellora::harness
