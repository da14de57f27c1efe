#include "window_echo.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <poll.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>

#include "echo_cell.h"
#include "harness/spawn.h"
#include "harness/x_server.h"

namespace vellora::bench {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Room for two windows of scale 2 side by side.
constexpr int kScreenWidth = 2 * 1280 + 40;
constexpr int kScreenHeight = 1000;
constexpr int kWarmUpPresses = 10;
// The jingle after the title (about 1.1 s) and the sound device's second of rest.
constexpr auto kAfterTitle = 3s;

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what);
}

// One window that echoes keys, and the damage that shows where it drew.
struct Echoer {
  harness::Child child;
  ::Window window = 0;
  Damage damage = 0;
  XRectangle cell{};
  std::vector<double> times_ms;
};

class EchoBench {
 public:
  explicit EchoBench(int scale) : scale_(scale), server_(kScreenWidth, kScreenHeight) {
    if (!server_.failure().empty()) {
      fail(server_.failure());
    }
    display_ = XOpenDisplay(server_.display().c_str());
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (display_ == nullptr || XTestQueryExtension(display_, &event_base, &error_base, &major, &minor) == 0 ||
        XDamageQueryExtension(display_, &damage_event_, &error_base) == 0) {
      fail("the X server has no XTest or DAMAGE extension");
    }
    one_ = XKeysymToKeycode(display_, XK_1);
    backspace_ = XKeysymToKeycode(display_, XK_BackSpace);
  }
  ~EchoBench() {
    if (display_ != nullptr) {
      XCloseDisplay(display_);
    }
  }
  EchoBench(const EchoBench&) = delete;
  EchoBench& operator=(const EchoBench&) = delete;

  // Starts a program and waits for its window, which then stands at `x`, 0.
  Echoer start(const std::vector<std::string>& argv, const char* title, int x) {
    harness::Command command;
    command.argv = argv;
    command.environment = {"DISPLAY=" + server_.display()};
    command.fds = {
        {0, harness::Redirect::null()}, {1, harness::Redirect::null()}, {2, harness::Redirect::null()}};
    Echoer echoer;
    echoer.child = harness::Child(command);
    const std::optional<harness::XWindow> window = server_.waitForWindow(title);
    if (!window) {
      fail(std::string("no window ") + title);
    }
    echoer.window = window->id;
    XMoveWindow(display_, echoer.window, x, 0);
    echoer.damage = XDamageCreate(display_, echoer.window, XDamageReportRawRectangles);
    XSync(display_, False);
    echoer.cell = {static_cast<short>((kEchoColumn - 1) * kCellWidth * scale_),
                   static_cast<short>((kEchoRow - 1) * kCellHeight * scale_),
                   static_cast<unsigned short>(kCellWidth * scale_),
                   static_cast<unsigned short>(kCellHeight * scale_)};
    return echoer;
  }

  // A key to the echoer's window; the time until its cell is damaged, or nothing within a second.
  std::optional<double> press(Echoer& echoer, KeyCode key) {
    XSetInputFocus(display_, echoer.window, RevertToParent, CurrentTime);
    XSync(display_, False);
    // The focus change is handled before the key comes.
    std::this_thread::sleep_for(20ms);
    drain();
    const auto sent = Clock::now();
    XTestFakeKeyEvent(display_, key, True, CurrentTime);
    XFlush(display_);
    std::optional<double> took;
    const auto deadline = sent + 1s;
    while (!took && Clock::now() < deadline) {
      pollfd poller{ConnectionNumber(display_), POLLIN, 0};
      if (XPending(display_) == 0) {
        ::poll(&poller, 1, 100);
      }
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type != damage_event_ + XDamageNotify) {
          continue;
        }
        const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
        if (!took && damage.damage == echoer.damage && overlaps(damage.area, echoer.cell)) {
          took = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        }
      }
    }
    XTestFakeKeyEvent(display_, key, False, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(20ms);
    drain();
    return took;
  }

  KeyCode key(int press_number) const { return press_number % 2 == 0 ? one_ : backspace_; }

  // Past the title: the bet question waits, and the jingle has played.
  void toTheBet(Echoer& game) {
    std::this_thread::sleep_for(300ms);
    XSetInputFocus(display_, game.window, RevertToParent, CurrentTime);
    const KeyCode space = XKeysymToKeycode(display_, XK_space);
    XTestFakeKeyEvent(display_, space, True, CurrentTime);
    XTestFakeKeyEvent(display_, space, False, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(kAfterTitle);
    // The space may come before the new window takes keys, and the title still waits. A digit and
    // its Backspace leave the bet's line empty either way: typed and taken back at the bet, or the
    // digit ends the title and Backspace finds nothing to take back.
    press(game, one_);
    std::this_thread::sleep_for(kAfterTitle);
    press(game, backspace_);
  }

 private:
  static bool overlaps(const XRectangle& a, const XRectangle& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  }
  void drain() {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
    }
  }

  int scale_;
  harness::XServer server_;
  ::Display* display_ = nullptr;
  int damage_event_ = 0;
  KeyCode one_ = 0;
  KeyCode backspace_ = 0;
};

}  // namespace

EchoTimes measureEchoes(const std::string& program, const std::string& minimal, int scale, int presses) {
  EchoBench bench(scale);
  const std::string scale_text = std::to_string(scale);
  Echoer game = bench.start({program, "--window", "--scale", scale_text}, "Vellora", 0);
  bench.toTheBet(game);
  Echoer yardstick =
      bench.start({minimal, "--echo", "--sound", "--scale", scale_text}, "minimal", 640 * scale + 20);
  // The same keys to both, in alternating turns: the game first in one round, the minimal window
  // first in the next.
  for (int round = 0; round < kWarmUpPresses + presses; ++round) {
    Echoer* order[2] = {&game, &yardstick};
    if (round % 2 == 1) {
      std::swap(order[0], order[1]);
    }
    for (Echoer* echoer : order) {
      const std::optional<double> took = bench.press(*echoer, bench.key(round));
      if (!took) {
        fail(std::string("a key was not echoed within a second by ") +
             (echoer == &game ? "the game" : "the minimal window") + " in round " + std::to_string(round));
      }
      if (round >= kWarmUpPresses) {
        echoer->times_ms.push_back(*took);
      }
    }
  }
  game.child.stop(SIGTERM);
  yardstick.child.stop(SIGTERM);
  return {game.times_ms, yardstick.times_ms};
}

}  // namespace vellora::bench
