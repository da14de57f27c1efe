#include "window/x_connection.h"

// Xlib's macros (None, Bool, Status, ...) stay in this file.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <atomic>
#include <utility>

namespace vellora::window {

namespace {

std::atomic<bool> connection_lost{false};
thread_local EndIfLostMeanwhile* innermost = nullptr;

#if defined(SDL_VIDEO_DRIVER_X11)
Display* watchedDisplay(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return nullptr;
  }
  return info.info.x11.display;
}

// In place of Xlib's report, which would name the connection in Xlib's words: the window says in
// its own that the display went away.
int onIoError(Display* /*display*/) {
  connection_lost.store(true);
  return 0;
}

// Xlib's own ends the program here. Returning leaves the connection marked broken: every later
// call on it fails at once, except a wait for an answer already under way, which is ended here.
void onIoErrorExit(Display* /*display*/, void* /*data*/) {
  if (const EndIfLostMeanwhile* waiting = EndIfLostMeanwhile::current()) {
    waiting->end();
  }
}
#endif

}  // namespace

int xConnectionFd(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  Display* display = watchedDisplay(window);
  // A field of the display, read without a call into Xlib.
  return display != nullptr ? ConnectionNumber(display) : -1;
#else
  static_cast<void>(window);
  return -1;
#endif
}

void catchXConnectionLoss(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  Display* display = watchedDisplay(window);
  if (display == nullptr) {
    return;
  }
  // SDL loads libX11 itself, when it opens an X display: the handlers go to that same library,
  // which the program does not link.
  void* xlib = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (xlib == nullptr) {
    return;
  }
  using SetIoErrorHandler = XIOErrorHandler (*)(XIOErrorHandler);
  using SetIoErrorExitHandler = void (*)(Display*, XIOErrorExitHandler, void*);
  const auto set_handler = reinterpret_cast<SetIoErrorHandler>(::dlsym(xlib, "XSetIOErrorHandler"));
  const auto set_exit_handler =
      reinterpret_cast<SetIoErrorExitHandler>(::dlsym(xlib, "XSetIOErrorExitHandler"));
  if (set_handler != nullptr && set_exit_handler != nullptr) {
    set_exit_handler(display, onIoErrorExit, nullptr);
    set_handler(onIoError);
  }
  // SDL holds the library open; this only gives back the handle taken here.
  ::dlclose(xlib);
#else
  static_cast<void>(window);
#endif
}

bool xConnectionLost() {
  return connection_lost.load();
}

EndIfLostMeanwhile::EndIfLostMeanwhile(std::function<void()> end) : end_(std::move(end)), outer_(innermost) {
  innermost = this;
}

EndIfLostMeanwhile::~EndIfLostMeanwhile() {
  innermost = outer_;
}

EndIfLostMeanwhile* EndIfLostMeanwhile::current() {
  return innermost;
}

}  // namespace vellora::window
