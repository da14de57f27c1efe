#include "frame/program.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "console/console.h"
#include "console/run_error.h"
#include "console/tone_player.h"
#include "frame/audio.h"
#include "frame/byte_input.h"
#include "frame/run_errors.h"
#include "frame/signals.h"
#include "frame/system_clock.h"
#include "frame/terminal.h"
#include "frame/write_all.h"
#include "game/game.h"

namespace vellora {

namespace {

// Long enough to see the prompt before a key still held from the game could answer it.
constexpr auto kEndPromptDelay = std::chrono::milliseconds(250);

void restoreTerminal(void* terminal) noexcept {
  static_cast<Terminal*>(terminal)->emergencyRestore();
}

// Everything the game runs on, in the order it is set up; members are given back in reverse.
class Machine {
 public:
  explicit Machine(bool stdin_is_terminal)
      : tone_output_(startToneOutput(tones_)),
        crash_handlers_(restoreTerminal, &terminal_),
        bytes_(stdin_is_terminal ? nullptr : std::make_unique<ByteInput>(0)),
        console_(terminal_, stdin_is_terminal ? static_cast<KeySource&>(terminal_) : *bytes_, clock_, tones_),
        watcher_([this](int signal_number) { requestStop(signal_number); }) {}

  // Runs the game and whichever ending it comes to; returns the exit status.
  int run(bool prompt_allowed);

 private:
  void requestStop(int signal_number);
  void endOfRunPrompt();

  // First, so that every thread started below inherits the blocked stop signals.
  StopSignalMask signal_mask_;
  TonePlayer tones_;
  std::unique_ptr<ToneOutput> tone_output_;
  Terminal terminal_;
  CrashHandlers crash_handlers_;
  std::unique_ptr<ByteInput> bytes_;
  SystemClock clock_;
  Console console_;
  // Last: its thread reaches everything above, and is joined before any of it goes.
  StopSignalWatcher watcher_;
};

void Machine::requestStop(int signal_number) {
  terminal_.requestStop(signal_number);
  if (bytes_) {
    bytes_->requestStop(signal_number);
  }
  tones_.requestStop(signal_number);
  tone_output_->requestStop();
}

void Machine::endOfRunPrompt() {
  TextScreen& screen = console_.screen();
  writeEndPromptStart(screen);
  console_.present();
  std::this_thread::sleep_for(kEndPromptDelay);
  console_.keys().discardTypeahead();
  static_cast<void>(console_.keys().waitKey());
  writeEndPromptEnd(screen);
  console_.present();
}

int Machine::run(bool prompt_allowed) {
  GameState state;
  Ending ending = Ending::normal;
  int signal_number = 0;
  std::optional<RunError> fatal;
  try {
    runGame(console_, state);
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
  TextScreen& screen = console_.screen();
  std::string error_output;
  try {
    switch (ending) {
      case Ending::fatalError:
        error_output = fatalReportLine(*fatal) + "\n";
        if (screen.used()) {
          writeFatalReport(screen, *fatal);
        }
        break;
      case Ending::brk:
        console_.keys().discardTypeahead();
        if (screen.used()) {
          writeBreak(screen);
        }
        break;
      case Ending::lowLevelFailure:
        error_output = lowLevelReportLine(kUnexpectedFailure) + "\n" +
                       std::string(kUnexpectedFailure.description) + "\n";
        if (screen.used()) {
          writeLowLevelReport(screen, kUnexpectedFailure);
        }
        break;
      case Ending::normal:
      case Ending::stopped:
      case Ending::startupFailure:
        break;
    }
    // Shown even when no prompt follows: a terminal without an alternate screen keeps it.
    if (screen.used() && terminal_.isOpen()) {
      console_.present();
    }
  } catch (...) {
    // A stop arriving while the report is written: the ending is already set, the closing steps follow.
  }

  // The closing steps.
  try {
    tones_.stopAllTones();
  } catch (...) {
  }
  const bool wants_prompt = ending == Ending::fatalError || ending == Ending::brk;
  if (wants_prompt && prompt_allowed && terminal_.isOpen()) {
    try {
      endOfRunPrompt();
    } catch (...) {
      // Told to stop, or the terminal went away, while waiting: nothing is left to wait for.
    }
  }
  terminal_.close();
  // Leaving the alternate screen took the report away with the game's screen; the shell keeps this.
  writeAll(STDERR_FILENO, error_output);
  return exitStatus(ending, signal_number);
}

int startupFailure(std::string_view text) {
  writeAll(STDERR_FILENO, std::string(text) + "\n");
  return exitStatus(Ending::startupFailure);
}

}  // namespace

int runProgram() {
  writeAll(STDOUT_FILENO, no87Line(std::getenv("NO87")));
  const bool stdin_is_terminal = ::isatty(STDIN_FILENO) == 1;
  const bool stdout_is_terminal = ::isatty(STDOUT_FILENO) == 1;

  std::unique_ptr<Machine> machine;
  try {
    machine = std::make_unique<Machine>(stdin_is_terminal);
  } catch (const std::bad_alloc&) {
    return startupFailure(kStartupOutOfMemory);
  } catch (const RunError& error) {
    writeAll(STDERR_FILENO, fatalReportLine(error) + "\n");
    return exitStatus(Ending::fatalError);
  } catch (...) {
    return startupFailure(kStartupInitFailed);
  }
  const int status = machine->run(stdin_is_terminal && stdout_is_terminal);
  // Joins the threads and gives back the signal handlers and the mask.
  machine.reset();
  return status;
}

}  // namespace vellora
