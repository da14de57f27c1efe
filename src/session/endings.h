#pragma once

#include <string>
#include <string_view>

#include "console/reports.h"

namespace vellora {

// How the program ended. Exactly one ending is set, once; nothing of the game runs after it.
enum class Ending {
  normal,           // runGame returned
  fatalError,       // a RunError reached the session
  brk,              // Ctrl-C while an answer was typed
  stopped,          // a stop signal from outside, or the terminal went away
  startupFailure,   // the machine could not be set up for the game
  lowLevelFailure,  // anything else that escaped: the session cannot say what went wrong
};

// The exit status of an ending. `signal_number` counts only for `stopped` (128 + the number, the
// shell's convention for a death by signal). A fatal error, a break and a start-up failure are
// failures and never report success.
int exitStatus(Ending ending, int signal_number = 0);

// The start-up failures.
inline constexpr std::string_view kStartupOutOfMemory = "Out of memory";
inline constexpr std::string_view kStartupInitFailed = "Error during run-time initialization";

// What a non-empty NO87 setting writes before anything else: the value after its leading spaces,
// then a carriage return and a line feed. Empty when the setting is absent, empty or only spaces.
std::string no87Line(const char* value);

}  // namespace vellora
