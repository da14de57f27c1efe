/*
 * Starts Xvfb, learns its display number through a pipe and opens one Xlib connection, over which
 * the tests read pixels, look up windows and send events. The constructor records trouble in
 * failure_ and returns early, while the queries use the connection unchecked, so failure() has to
 * be empty before they are called. Typing and clicking go through a separate xdotool process
 * instead. kill() and hang() both give up the connection before they signal the server, so no
 * query may follow them.
 */
#include "harness/x_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "harness/poll_until.h"

namespace vellora::harness {

namespace {

// Windows come and go while the tests look at them; a request about one that has just gone is no
// failure of the test's own.
int ignoreXErrors(::Display*, XErrorEvent*) {
  // Xlib's default handler would end the test process. With this one the failing call returns its
  // own failure value, which the callers below check.
  return 0;
}

}  // namespace

// Keeps Xlib's headers, and their many macros, out of x_server.h.
struct XServer::Connection {
  ::Display* display = nullptr;
};

bool XServer::toolsInstalled() {
  return onPath("Xvfb") && onPath("xdotool");
}

XServer::XServer(int width, int height) : width_(width), height_(height) {
  Command command;
  // With -displayfd Xvfb picks a free display number itself, so servers can run side by side. The
  // 3 must match the descriptor piped below and the one given to takePipe.
  command.argv = {"Xvfb",      "-displayfd", "3",
                  "-screen",   "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
                  "-nolisten", "tcp"};
  command.fds = {{1, Redirect::null()}, {2, Redirect::null()}, {3, Redirect::pipeFromChild()}};
  try {
    server_ = Child(command);
  } catch (const SpawnError& error) {
    failure_ = std::string("Xvfb could not be started: ") + error.what();
    return;
  }
  // Xvfb writes its display number to descriptor 3 once it accepts connections.
  const Fd ready = server_.takePipe(3);
  std::string number;
  pollfd poller{ready.get(), POLLIN, 0};
  // The number may arrive in pieces, so reading goes on until its newline. The ten seconds apply
  // to each wait, not to the sum of them; a read of 0 means that Xvfb closed the pipe, usually by
  // exiting.
  while (number.find('\n') == std::string::npos && ::poll(&poller, 1, 10000) == 1) {
    char buffer[16];
    const ssize_t got = ::read(ready.get(), buffer, sizeof buffer);
    if (got <= 0) {
      break;
    }
    number.append(buffer, static_cast<std::size_t>(got));
  }
  // Without the newline the number may be cut short: "1" could be the start of "12".
  if (number.find('\n') == std::string::npos) {
    failure_ = "Xvfb did not start";
    return;
  }
  // "99\n" becomes ":99".
  display_ = ":" + number.substr(0, number.find('\n'));
  // The handler holds for the whole process, not just for this connection.
  XSetErrorHandler(ignoreXErrors);
  connection_ = new Connection;
  connection_->display = XOpenDisplay(display_.c_str());
  if (connection_->display == nullptr) {
    // connection_ stays allocated here with a null display, a case closeConnection allows for.
    failure_ = "cannot connect to Xvfb on " + display_;
  }
}

XServer::~XServer() {
  stop(SIGTERM);
}

void XServer::kill() {
  stop(SIGKILL);
}

void XServer::hang() {
  // Has to come before SIGSTOP: XCloseDisplay may wait for the server's answer, which a stopped
  // one never gives.
  closeConnection();
  ::kill(server_.pid(), SIGSTOP);
  // Makes stop() choose SIGKILL, in the destructor as well as in kill().
  hung_ = true;
}

void XServer::holdWindowsBack() const {
  // Only one client may redirect the root's children: the requests come to this connection, which
  // never answers them.
  XSelectInput(connection_->display, DefaultRootWindow(connection_->display), SubstructureRedirectMask);
  // Waits until the server has handled the request, so a program started after this returns cannot
  // show a window ahead of it. A mere flush would leave that race open.
  XSync(connection_->display, False);
}

bool XServer::waitForHeldWindow(std::chrono::milliseconds timeout) const {
  return pollUntil(
      [&] {
        XEvent event;
        // Does not block, and takes the event off the queue: a second wait needs another request.
        return XCheckTypedEvent(connection_->display, MapRequest, &event) == True;
      },
      timeout);
}

void XServer::closeConnection() {
  // There is no connection after a failed start or an earlier close; clearing the pointer lets
  // stop() run more than once.
  if (connection_ != nullptr) {
    if (connection_->display != nullptr) {
      XCloseDisplay(connection_->display);
    }
    delete connection_;
    connection_ = nullptr;
  }
}

void XServer::stop(int signal_number) {
  closeConnection();
  // A stopped server takes no signal but the one that cannot wait.
  server_.stop(hung_ ? SIGKILL : signal_number);
}

Grab XServer::grabScreen() const {
  return grab(0, 0, width_, height_);
}

Grab XServer::grab(int x0, int y0, int width, int height) const {
  Grab grab;
  ::Display* display = connection_->display;
  // A rectangle reaching outside the screen is an X error and gives null, so the caller gets a
  // Grab without pixels.
  XImage* image = XGetImage(display, DefaultRootWindow(display), x0, y0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) {
    return grab;
  }
  grab.width = width;
  grab.height = height;
  grab.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  // In this layout a pixel's four bytes can be copied as they are; others take the slower
  // XGetPixel.
  const bool direct = image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 &&
                      image->green_mask == 0xFF00 && image->blue_mask == 0xFF &&
                      image->byte_order == LSBFirst;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint32_t pixel = 0;
      if (direct) {
        // Rows are bytes_per_line apart, which may include padding. With 4096 bytes a line, pixel
        // (3, 2) starts at 2 * 4096 + 3 * 4 = 8204.
        std::memcpy(&pixel, image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line + x * 4, 4);
      } else {
        pixel = static_cast<std::uint32_t>(XGetPixel(image, x, y));
      }
      // The top byte holds no colour: 0xFF102030 is stored as 0x102030, so that equal colours
      // compare equal.
      grab.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)] = pixel & 0xFFFFFF;
    }
  }
  XDestroyImage(image);
  return grab;
}

std::optional<XWindow> XServer::findWindow(std::string_view title) const {
  ::Display* display = connection_->display;
  ::Window root = 0;
  ::Window parent = 0;
  ::Window* children = nullptr;
  unsigned count = 0;
  // Looks at the root's direct children, which is where top-level windows stay without a window
  // manager to reparent them. They come bottom first, so of two windows with the same title the
  // lower one is found.
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
    return std::nullopt;
  }
  std::optional<XWindow> found;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes;
    // Also passes over a window that has gone since XQueryTree listed it.
    if (XGetWindowAttributes(display, children[i], &attributes) == 0 || attributes.map_state != IsViewable) {
      continue;
    }
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) == 0 || name == nullptr) {
      continue;
    }
    const std::string window_title = name;
    XFree(name);
    if (window_title != title) {
      continue;
    }
    found =
        XWindow{children[i], attributes.x, attributes.y, attributes.width, attributes.height, window_title};
  }
  if (children != nullptr) {
    XFree(children);
  }
  return found;
}

std::optional<XWindow> XServer::waitForWindow(std::string_view title,
                                              std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (auto window = findWindow(title)) {
      return window;
    }
    // Checked after the search, so even a zero timeout looks once.
    if (std::chrono::steady_clock::now() > deadline) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(10ms);
  }
}

bool XServer::waitForNoWindow(std::string_view title, std::chrono::milliseconds timeout) const {
  // A title that no window has had yet counts as gone.
  return pollUntil([&] { return !findWindow(title); }, timeout);
}

unsigned long XServer::focusWindow() const {
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(connection_->display, &focus, &revert);
  // PointerRoot is a special value, not a window; None is 0 already.
  return focus == PointerRoot ? 0 : focus;
}

void XServer::askToClose(const XWindow& window) const {
  ::Display* display = connection_->display;
  XEvent event;
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window.id;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  XSendEvent(display, window.id, False, NoEventMask, &event);
  // Sends the request without waiting for the program to react, so callers have to poll for the
  // effect.
  XFlush(display);
}

void XServer::resize(const XWindow& window, int width, int height) const {
  XMoveResizeWindow(connection_->display, window.id, 0, 0, static_cast<unsigned>(width),
                    static_cast<unsigned>(height));
  XFlush(connection_->display);
}

bool XServer::xdotool(const std::vector<std::string>& arguments) const {
  Command command;
  command.argv = {"xdotool"};
  command.argv.insert(command.argv.end(), arguments.begin(), arguments.end());
  // Only the variables below reach xdotool, so the DISPLAY of whoever runs the tests plays no
  // part.
  command.inherit_environment = false;
  command.environment = {"DISPLAY=" + display_, "PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8"};
  try {
    const ExitStatus status = Child(command).wait();
    return !status.by_signal && status.code == 0;
  } catch (const SpawnError&) {
    return false;
  }
}

}  // namespace vellora::harness
