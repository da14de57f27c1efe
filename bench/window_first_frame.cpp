/*
 * Times a program from launch to its first non-black pixel by following X events. The constructor
 * opens one connection and asks for news of windows created under the root; start() flushes old
 * events, launches the child, then loops over creation and damage events, passing each candidate
 * area to showsAnything(). The event queue on that connection is the state they share, so start()
 * calls must run one after another.
 */
#include "window_first_frame.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>

#include <cstdint>
#include <stdexcept>

namespace vellora::bench {

namespace {

using Clock = std::chrono::steady_clock;

// A window that has just gone, while it is read back, is no failure of the benchmark's own.
int ignoreXErrors(Display*, XErrorEvent*) {
  // Xlib ignores this value; returning at all matters, since its default handler ends the process.
  return 0;
}

bool showsAnything(Display* display, ::Window window, int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) {
    return false;
  }
  XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) {
    return false;
  }
  bool lit = false;
  for (int row = 0; row < height && !lit; ++row) {
    for (int column = 0; column < width && !lit; ++column) {
      // Only the low 24 bits count: 0xff000000 masks to 0 and is black, 0xff000001 is lit.
      lit = (XGetPixel(image, column, row) & 0xffffffu) != 0;
    }
  }
  XDestroyImage(image);
  return lit;
}

}  // namespace

FirstFrameWatch::FirstFrameWatch(const std::string& display) {
  display_ = XOpenDisplay(display.c_str());
  int error_base = 0;
  if (display_ == nullptr || XDamageQueryExtension(display_, &damage_event_, &error_base) == 0) {
    throw std::runtime_error("the X server on " + display + " has no DAMAGE extension");
  }
  XSetErrorHandler(ignoreXErrors);
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  // Waits until the server has processed the selection, so that no window created afterwards goes
  // unreported.
  XSync(display_, False);
}

FirstFrameWatch::~FirstFrameWatch() {
  if (display_ != nullptr) {
    XCloseDisplay(display_);
  }
}

harness::Child FirstFrameWatch::start(const harness::Command& command, double& first_frame_ms,
                                      std::chrono::milliseconds timeout) {
  // What earlier programs left.
  XSync(display_, True);
  const auto started = Clock::now();
  harness::Child child(command);
  const ::Window root = DefaultRootWindow(display_);
  for (;;) {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      bool shown = false;
      if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
        const ::Window window = event.xcreatewindow.window;
        XDamageCreate(display_, window, XDamageReportRawRectangles);
        // Whatever it drew before the damage was watched.
        XWindowAttributes attributes;
        // Damage is created first, so a drawing lands either in this read-back or in a later
        // event. The map state is checked because reading an unmapped window is an X error.
        shown = XGetWindowAttributes(display_, window, &attributes) != 0 &&
                attributes.map_state == IsViewable &&
                showsAnything(display_, window, 0, 0, attributes.width, attributes.height);
      } else if (event.type == damage_event_ + XDamageNotify) {
        const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
        shown = showsAnything(display_, damage.drawable, damage.area.x, damage.area.y, damage.area.width,
                              damage.area.height);
      }
      if (shown) {
        first_frame_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        return child;
      }
    }
    // Reached only with the queue empty, so a frame already reported counts even if the program
    // has since ended.
    if (!child.running()) {
      throw std::runtime_error(command.argv[0] + " ended before it showed a window");
    }
    if (Clock::now() - started > timeout) {
      child.stop(SIGKILL);
      throw std::runtime_error("no window from " + command.argv[0] + " within " +
                               std::to_string(timeout.count()) + " ms");
    }
    // The 10 ms limit brings the loop back to the exit and timeout checks when no event arrives.
    pollfd poller{ConnectionNumber(display_), POLLIN, 0};
    ::poll(&poller, 1, 10);
  }
}

}  // namespace vellora::bench
