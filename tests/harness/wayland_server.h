#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/grab.h"
#include "harness/spawn.h"

namespace vellora::harness {

using namespace std::chrono_literals;

// A toplevel window as the compositor places it, in the output's units (its pixels divided by its
// scale): the inside of the window, without decorations.
struct Toplevel {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// A private Wayland compositor for one test or benchmark: sway on its headless backend, drawing
// with pixman (no GPU), with one output and no X server beside it. Sway refuses to run as root, so
// a test run by root runs it as the unprivileged user "nobody"; its runtime folder is private. Its
// seat always has a keyboard, as every desktop's has: SDL 2.26 crashes when the first keyboard of a
// seat appears under a running program, and when it starts on a seat whose keyboard has gone (as
// each wtype's does when it has typed). Sway ends with the object.
class WaylandServer {
 public:
  struct Options {
    int width = 1024;  // the output's size in pixels
    int height = 768;
    double scale = 1.0;  // the output's scale: 2 for a HiDPI screen, 1.5 for one at 150 %
    // Every window floats at the size it asks for, in place of sway's tiling, which fills the output.
    bool floating = false;
  };

  explicit WaylandServer(const Options& options);
  ~WaylandServer();
  WaylandServer(const WaylandServer&) = delete;
  WaylandServer& operator=(const WaylandServer&) = delete;

  // Whether sway, swaymsg, grim and wtype are installed.
  static bool toolsInstalled();

  // Empty when the compositor runs; otherwise why it does not.
  const std::string& failure() const { return failure_; }
  // What a client needs in its environment: XDG_RUNTIME_DIR and WAYLAND_DISPLAY.
  std::vector<std::string> clientEnvironment() const;
  double scale() const { return scale_; }

  // The whole output as it shows it, in its pixels (grim).
  Grab grabScreen() const;
  // The mapped toplevel with this title.
  std::optional<Toplevel> findWindow(std::string_view title) const;
  bool waitForNoWindow(std::string_view title, std::chrono::milliseconds timeout = 10s) const;

  // A command that runs `argv` as a client of this compositor (it reaches sway's IPC too).
  Command client(std::vector<std::string> argv) const;
  // Runs swaymsg with these arguments ("-t", "get_tree", or a command such as "kill") and returns
  // what it printed, or nothing when it failed.
  std::optional<std::string> swaymsg(const std::vector<std::string>& arguments) const;
  // Changes the output's scale, as a player does in the desktop's settings.
  bool setOutputScale(double scale);
  // Types on the seat with wtype ("25", or "-k", "Return"); true when it succeeded. The seat's own
  // keyboard takes over again before it returns.
  bool wtype(const std::vector<std::string>& arguments);

 private:
  bool start(const Options& options);
  // A keyboard of the harness's own becomes the one the seat follows: a wtype that presses and lets
  // go of Shift, which sends no key, and then sleeps. False when it does not get that far.
  bool holdKeyboard();
  // Runs a client to its end and returns its standard output, or nothing when it failed.
  std::optional<std::string> run(std::vector<std::string> argv) const;
  std::string swayLog() const;

  std::string runtime_dir_;
  std::string display_;     // WAYLAND_DISPLAY
  std::string ipc_socket_;  // SWAYSOCK
  double scale_ = 1.0;
  std::string failure_;
  Child sway_;
  Child keyboard_;  // the seat's own keyboard, asleep
};

}  // namespace vellora::harness
