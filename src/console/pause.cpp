#include <algorithm>
#include <cctype>
#include <string_view>

#include "console/console.h"

namespace vellora {

namespace {

// The longest command text that fits the command tail ("/C ", the text and a carriage return in
// 127 bytes).
constexpr std::size_t kMaxCommandLength = 124;

constexpr std::string_view kPausePrompt = "Press any key to continue . . .";

bool isPauseCommand(std::string_view command) {
  constexpr std::string_view kPause = "PAUSE";
  return std::equal(command.begin(), command.end(), kPause.begin(), kPause.end(), [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
  });
}

}  // namespace

void Console::pauseForKey(std::source_location where) {
  runCommandLine("PAUSE", where);
}

// Linux has no command interpreter with a PAUSE command, so the pause is built in: the prompt at the
// text cursor, one key, a line end. No program is run and COMSPEC is not read. Any other command
// (an empty one included, which would start the interpreter interactively) has nothing that could
// run it and is refused as an interpreter that cannot be started would be, once the tones are
// silenced.
void Console::runCommandLine(std::string_view command, std::source_location where) {
  if (command.size() > kMaxCommandLength) {
    throw RunError(ErrorCode::illegalFunctionCall, where);
  }
  // A tone sounding or queued is cut off before the wait, not heard across it.
  tones_.stopAllTones();
  if (!isPauseCommand(command)) {
    throw RunError(ErrorCode::illegalFunctionCall, where);
  }
  transcript_.promptBegins(screen_);
  screen_.putChars(kPausePrompt);
  {
    const TranscriptWait wait(transcript_, screen_, TranscriptListener::Wait::key);
    show();
    // Any key ends the pause, a key typed ahead included; at the end of redirected input there is
    // nothing left to wait for, and the next question reports it.
    static_cast<void>(keys_.waitKey());
  }
  // The prompt's own line end; from row 30 it scrolls the region and ends on row 29.
  screen_.newLine();
}

}  // namespace vellora
