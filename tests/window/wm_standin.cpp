// Stands in for a window manager's fullscreen support, which an X server without one lacks: a
// window that asks for _NET_WM_STATE_FULLSCREEN is resized to the screen, and back when it asks
// again. Prints "ready" once it listens; ends when its standard input closes or the server goes.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <map>

namespace {

struct Geometry {
  int x, y;
  unsigned width, height;
};

}  // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  // Clients send their requests to the root window with this mask; a window manager would also
  // redirect the root's structure, which this stand-in leaves alone.
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);
  std::puts("ready");
  std::fflush(stdout);

  std::map<Window, Geometry> before;
  pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != ClientMessage || event.xclient.message_type != state ||
          (static_cast<Atom>(event.xclient.data.l[1]) != fullscreen &&
           static_cast<Atom>(event.xclient.data.l[2]) != fullscreen)) {
        continue;
      }
      const Window window = event.xclient.window;
      const long action = event.xclient.data.l[0];  // 0 remove, 1 add, 2 toggle
      const bool is_full = before.count(window) != 0;
      const bool want_full = action == 1 || (action == 2 && !is_full);
      if (want_full && !is_full) {
        Window unused_root = 0;
        Geometry geometry{};
        unsigned border = 0;
        unsigned depth = 0;
        XGetGeometry(display, window, &unused_root, &geometry.x, &geometry.y, &geometry.width,
                     &geometry.height, &border, &depth);
        before[window] = geometry;
        XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&fullscreen), 1);
        XMoveResizeWindow(display, window, 0, 0, static_cast<unsigned>(DisplayWidth(display, 0)),
                          static_cast<unsigned>(DisplayHeight(display, 0)));
      } else if (!want_full && is_full) {
        const Geometry geometry = before[window];
        before.erase(window);
        XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace, nullptr, 0);
        XMoveResizeWindow(display, window, geometry.x, geometry.y, geometry.width, geometry.height);
      }
      XFlush(display);
    }
    if (poll(fds, 2, -1) < 0 || (fds[1].revents & (POLLIN | POLLHUP)) != 0 ||
        (fds[0].revents & POLLHUP) != 0) {
      break;
    }
  }
  XCloseDisplay(display);
  return 0;
}
