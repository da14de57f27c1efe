#pragma once

#include "console/seams.h"
#include "transcript/transcript.h"

namespace vellora {

// A whole front end as one run of the game needs it: where the screen is shown, where keys come
// from, and how it is given back. Every front end implements it, the page's as well as the native
// program's; what only a native program needs is added by NativeFrontEnd.
class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // Where the console shows its screen. Its open() takes the machine over (called by initScreen).
  virtual Display& display() = 0;
  // The front end's own keyboard. Redirected standard input replaces it for the game's answers.
  virtual KeySource& keys() = 0;

  // True between a successful open and close: the screen is there to write a report on.
  virtual bool isOpen() const = 0;
  // Gives everything back exactly as it was found. Safe more than once and after a failed open.
  virtual void close() = 0;

  // Where this front end takes the transcript of the game (spoken lines for players who cannot see
  // the screen), or nullptr when it shows only the screen.
  virtual TranscriptListener* listener() { return nullptr; }
};

}  // namespace vellora
