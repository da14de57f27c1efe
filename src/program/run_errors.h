#pragma once

#include <string>
#include <string_view>

#include "console/run_error.h"
#include "console/text_screen.h"

namespace vellora {

// How the program ended. Exactly one ending is set, once; nothing of the game runs after it.
enum class Ending {
  normal,           // runGame returned
  fatalError,       // a RunError reached the frame
  brk,              // Ctrl-C while an answer was typed
  stopped,          // a stop signal from outside, or the terminal went away
  startupFailure,   // the machine could not be set up for the game
  lowLevelFailure,  // anything else that escaped: the frame cannot say what went wrong
};

// The exit status of an ending. `signal_number` counts only for `stopped` (128 + the number, the
// shell's convention for a death by signal). A fatal error, a break and a start-up failure are
// failures and never report success.
int exitStatus(Ending ending, int signal_number = 0);

// The report text of an error number; "Unprintable error" for a number without a text of its own.
std::string_view errorText(int number);
std::string_view errorText(ErrorCode code);

// The name of this program's one module, as the report's eight-character field.
inline constexpr std::string_view kModuleField = "VELLAR  ";
inline constexpr std::string_view kBreakText = "*Break*";
inline constexpr std::string_view kEndPromptText = "Hit any key to return to system";

// The start-up failures.
inline constexpr std::string_view kStartupOutOfMemory = "Out of memory";
inline constexpr std::string_view kStartupInitFailed = "Error during run-time initialization";

// The low-level failure used for an unexpected failure that carries nothing the frame can name.
struct LowLevelFailure {
  std::string_view code;
  std::string_view description;
};
inline constexpr LowLevelFailure kUnexpectedFailure{"R6015", "- unexpected interrupt"};

// "Overflow in module VELLAR   at address 1F2A:03C4": the one line of a fatal error's report.
std::string fatalReportLine(const RunError& error);
// "run-time error R6015": the first line of a low-level failure's report (its description follows).
std::string lowLevelReportLine(const LowLevelFailure& failure);

// What a non-empty NO87 setting writes before anything else: the value after its leading spaces,
// then a carriage return and a line feed. Empty when the setting is absent, empty or only spaces.
std::string no87Line(const char* value);

// The reports, written at the screen's text cursor as console output writes them: plain glyphs,
// each line end a newLine, in light grey (the console's own colour, whatever the game last set).
void writeFatalReport(TextScreen& screen, const RunError& error);
void writeBreak(TextScreen& screen);
void writeLowLevelReport(TextScreen& screen, const LowLevelFailure& failure);
// The end-of-run prompt before its key, and the line end after it.
void writeEndPromptStart(TextScreen& screen);
void writeEndPromptEnd(TextScreen& screen);

}  // namespace vellora
