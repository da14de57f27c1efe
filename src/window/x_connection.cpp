#include "window/x_connection.h"

// Xlib's macros (None, Bool, Status, ...) stay in this file.
#include <SDL.h>
#include <SDL_syswm.h>

namespace vellora::window {

int xConnectionFd(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
      info.info.x11.display == nullptr) {
    return -1;
  }
  // A field of the display, read without a call into Xlib.
  return ConnectionNumber(info.info.x11.display);
#else
  static_cast<void>(window);
  return -1;
#endif
}

}  // namespace vellora::window
