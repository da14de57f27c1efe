#pragma once

#include <functional>

#include "front_end/front_end.h"
#include "front_end/settings.h"
#include "front_end/startup_error.h"

namespace vellora {

// A front end of the native program: the portable part, and what the runner's signals and threads
// ask of it. Each one is a library of its own and the only user of its system library (ncursesw for
// the terminal, SDL's video for the window).
class NativeFrontEnd : public FrontEnd {
 public:
  // Stops everything the game waits on (the front end, redirected input, the tones) with a signal's
  // number, as a stop signal from outside does: the front end's own way of ending the run, such as
  // a window's close button, which ends it like a terminal hang-up.
  using StopEverything = std::function<void(int signal_number)>;

  // From a fatal signal's handler: gives back what the user would otherwise be left with, using
  // async-signal-safe calls only.
  virtual void emergencyRestore() noexcept = 0;
  // Thread-safe: wakes a blocked wait of the display or the keys, which then throws
  // StopRequest(signal_number).
  virtual void requestStop(int signal_number) = 0;

  // Runs `game` (the whole run, its ending included) and returns its exit status. Most front ends
  // simply call it; one whose events belong to the calling thread (a window) runs `game` on a thread
  // of its own and its event loop here until `game` is over, and ends the run through `stop` when
  // its user closes it.
  virtual int run(const std::function<int()>& game, const StopEverything& stop) {
    static_cast<void>(stop);
    return game();
  }
};

}  // namespace vellora
