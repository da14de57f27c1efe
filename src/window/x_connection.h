#pragma once

struct SDL_Window;

namespace vellora::window {

// The descriptor of the connection to the X server that `window` lives on, or -1 when it is not an
// X window.
int xConnectionFd(SDL_Window* window);

// Makes the loss of the X server that `window` lives on something the window sees, instead of the
// end of the program that Xlib makes of it: from then on Xlib's calls on that connection fail, and
// xConnectionLost() is true. Nothing changes (Xlib still ends the program) when `window` is not an
// X window or the libX11 that SDL loaded cannot hand that decision over (before 1.7).
void catchXConnectionLoss(SDL_Window* window);
// Thread-safe: the X connection caught by catchXConnectionLoss broke.
bool xConnectionLost();

}  // namespace vellora::window
