#pragma once

#include <atomic>
#include <functional>

#include "core/source_location.h"
#include "front_end/native_front_end.h"
#include "front_end/port.h"
#include "posix/wake_pipe.h"

namespace vellora::terminal {

class CursesKeySource;
class TerminalSession;

// What the terminal's two front ends (the full screen and the line mode) share: the stop request
// that wakes their waits, taking the terminal over and giving it back, and the one wait for a key
// from its keyboard. Keys are read only while the terminal is open; before that, or in a line mode
// with no terminal (its answers come from redirected input), a wait for a key is "Illegal function
// call".
class TerminalPort : public Port<NativeFrontEnd> {
 public:
  // Thread-safe: wakes a blocked wait, which then throws StopRequest(signal_number).
  void requestStop(int signal_number) final;

 protected:
  // What the key source and the session wait on beside the terminal.
  const WakePipe& wake() const { return wake_; }
  const std::atomic<int>& stopSignal() const { return stop_signal_; }

  // Takes the terminal over through `session` and reads keys from `keys` from then on; `prepare`
  // sets up in between whatever else the front end shows there. Raises "Illegal function call" (with
  // `where`) when the terminal cannot be taken over; a failure gives back what was taken.
  void openTerminal(TerminalSession& session, CursesKeySource& keys, std::source_location where,
                    const std::function<void()>& prepare = {});
  // Gives the terminal back; no keys are read from then on. Safe more than once.
  void closeTerminal(TerminalSession& session, CursesKeySource& keys);
  // Runs before each wait for the keyboard (the full screen waits there while the terminal is too
  // small for it).
  virtual void beforeKeyWait() {}

 private:
  void waitForKeys() final;
  void pollKeys() final;
  void discardPending() final;

  WakePipe wake_;
  std::atomic<int> stop_signal_{0};
  CursesKeySource* keys_ = nullptr;
};

}  // namespace vellora::terminal
