#pragma once

struct SDL_Window;

namespace vellora::window {

// The descriptor of the connection to the X server that `window` lives on, or -1 when it is not an
// X window.
int xConnectionFd(SDL_Window* window);

}  // namespace vellora::window
