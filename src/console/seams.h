#pragma once

#include <chrono>

#include "console/random.h"
#include "core/source_location.h"
#include "keyboard/keys.h"

namespace vellora {

class TextScreen;

// Where the screen model is shown: a terminal, a window or a web page in the program, a fake in
// tests.
class Display {
 public:
  virtual ~Display() = default;
  // Takes over the display (called by initScreen, before anything is shown). Raises the RunError
  // "Illegal function call" (with `where`) when there is nothing to show the screen on.
  virtual void open(std::source_location where) = 0;
  // Hands the screen to the user: called whenever the program is about to wait (for a key, for
  // tones, at the end), so a whole pass of the game reaches the display as one update. May block
  // while the display is too small to show the screen (a terminal of fewer than 80 x 30 cells).
  virtual void present(const TextScreen& screen) = 0;
  // The console's bell (code 7).
  virtual void bell() = 0;
};

// Where keys come from: the keyboard of the terminal, the window or the page, redirected standard
// input, or a script in tests.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Blocks until a key arrives. Redirected input that has ended gives KeyKind::endOfInput (again
  // on every later call). Throws StopRequest when the program is told to stop.
  virtual Key waitKey() = 0;
  // True when a key can be read at once, without blocking.
  virtual bool keyWaiting() = 0;
  // Throws away everything typed so far.
  virtual void discardTypeahead() = 0;
};

// The local time of day, and the passing of time for the few waits that are not for a key or a tone.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime localTime() = 0;
  // Blocks for `delay` (the end-of-run prompt's moment to be seen).
  virtual void sleep(std::chrono::milliseconds delay) = 0;
};

}  // namespace vellora
