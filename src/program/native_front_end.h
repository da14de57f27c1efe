#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "session/front_end.h"

namespace vellora {

// The machine cannot run the game at all (no terminal, no display, a terminal type without a
// description, a terminal that cannot place the cursor): the program says `what()`, a plain sentence
// that starts with "vellora: ", on standard error and ends with status 1, before anything is drawn.
// Thrown by a front end's constructor, which checks what it needs and takes nothing over yet.
class StartupError : public std::runtime_error {
 public:
  explicit StartupError(const std::string& message) : std::runtime_error(message) {}
};

// A front end of the native program: the portable part, and what the program's signals and
// threads ask of it. Each one is a library of its own and the only user of its system library
// (ncursesw for the terminal, SDL's video for the window).
class NativeFrontEnd : public FrontEnd {
 public:
  // From a fatal signal's handler: gives back what the user would otherwise be left with, using
  // async-signal-safe calls only.
  virtual void emergencyRestore() noexcept = 0;
  // Thread-safe: wakes a blocked wait of the display or the keys, which then throws
  // StopRequest(signal_number).
  virtual void requestStop(int signal_number) = 0;

  // Runs `game` (the whole run, its ending included) and returns its exit status. Most front ends
  // simply call it; one whose events belong to the calling thread (a window) runs `game` on a thread
  // of its own and its event loop here until `game` is over.
  virtual int run(const std::function<int()>& game) { return game(); }
};

// The front ends this program can open.
enum class FrontEndKind { terminal, window };

// What the user chose on the command line for the front end that opens.
struct FrontEndSettings {
  // The window's picture scale, a whole number; 0 picks the largest that fits the display.
  int scale = 0;
  // --colors=terminal: the terminal theme's own 16 colours instead of the fixed 256-colour ones.
  bool theme_colors = false;
  // --screen-reader: the game is also given as spoken lines (FrontEnd::transcript); the terminal
  // then plays in its line mode, with no full-screen drawing.
  bool screen_reader = false;
};

// Makes the front end of the kind asked for. The executable supplies it: it is the one place that
// knows every backend. Throws StartupError when the front end cannot run here or is not built in.
using FrontEndFactory = std::function<std::unique_ptr<NativeFrontEnd>(FrontEndKind, const FrontEndSettings&)>;

}  // namespace vellora
