#include "session/session.h"

#include <new>
#include <optional>
#include <string>

#include "console/reports.h"
#include "core/run_error.h"
#include "game/game.h"
#include "session/endings.h"

namespace vellora {

SessionResult runSession(Console& console, FrontEnd& front_end, bool prompt_allowed) {
  GameState state;
  Ending ending = Ending::normal;
  int signal_number = 0;
  std::optional<RunError> fatal;
  try {
    runGame(console, state);
  } catch (const RunError& error) {
    ending = error.isBreak() ? Ending::brk : Ending::fatalError;
    fatal = error;
  } catch (const StopRequest& stop) {
    ending = Ending::stopped;
    signal_number = stop.signalNumber();
  } catch (const std::bad_alloc&) {
    ending = Ending::fatalError;
    fatal = RunError(ErrorCode::outOfMemory);
  } catch (...) {
    ending = Ending::lowLevelFailure;
  }

  // The reports go at the cursor on the game's screen, as the failing step left it. A screen never
  // used has nothing to write on: the report then goes to standard error alone.
  SessionResult result;
  try {
    switch (ending) {
      case Ending::fatalError:
        result.error_output = fatalReportLine(*fatal) + "\n";
        console.reportFatal(*fatal);
        break;
      case Ending::brk:
        console.reportBreak();
        break;
      case Ending::lowLevelFailure:
        result.error_output = lowLevelReportLine(kUnexpectedFailure) + "\n" +
                              std::string(kUnexpectedFailure.description) + "\n";
        console.reportLowLevelFailure(kUnexpectedFailure);
        break;
      case Ending::normal:
      case Ending::stopped:
      case Ending::startupFailure:
        break;
    }
    // Shown even when no prompt follows: a terminal without an alternate screen keeps it.
    if (front_end.isOpen()) {
      console.present();
      result.report_shown = !result.error_output.empty() && console.screen().used();
    }
  } catch (...) {
    // A stop arriving while the report is written: the ending is already set, the closing steps follow.
  }

  // The closing steps.
  try {
    console.stopAllTones();
  } catch (...) {
  }
  const bool wants_prompt = ending == Ending::fatalError || ending == Ending::brk;
  if (wants_prompt && prompt_allowed && front_end.isOpen()) {
    try {
      console.endOfRunPrompt();
    } catch (...) {
      // Told to stop, or the terminal went away, while waiting: nothing is left to wait for.
    }
  }
  front_end.close();
  result.exit_status = exitStatus(ending, signal_number);
  return result;
}

}  // namespace vellora
