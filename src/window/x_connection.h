#pragma once

#include <functional>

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

// Put around the calls in which SDL waits inside Xlib for the server's answer (a window mapped or
// unmapped): when the connection caught by catchXConnectionLoss breaks during one, on the thread
// that made this, `end` is called there, and it must not return. Xlib's wait never ends once the
// connection has broken: it goes round for ever, at full speed, looking for the answer.
class EndIfLostMeanwhile {
 public:
  explicit EndIfLostMeanwhile(std::function<void()> end);
  ~EndIfLostMeanwhile();
  EndIfLostMeanwhile(const EndIfLostMeanwhile&) = delete;
  EndIfLostMeanwhile& operator=(const EndIfLostMeanwhile&) = delete;

  // The innermost on this thread, or null.
  static EndIfLostMeanwhile* current();
  void end() const { end_(); }

 private:
  std::function<void()> end_;
  EndIfLostMeanwhile* outer_;
};

}  // namespace vellora::window
