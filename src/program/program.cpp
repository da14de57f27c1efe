#include "program/program.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/run_error.h"
#include "console/tone_player.h"
#include "program/byte_input.h"
#include "program/run_errors.h"
#include "program/session.h"
#include "program/signals.h"
#include "program/system_clock.h"
#include "program/write_all.h"

namespace vellora {

namespace {

void restoreFrontEnd(void* front_end) noexcept {
  static_cast<FrontEnd*>(front_end)->emergencyRestore();
}

// Everything the game runs on, in the order it is set up; members are given back in reverse.
class Machine {
 public:
  Machine(const Backends& backends, FrontEndKind kind, const FrontEndSettings& settings,
          bool stdin_is_terminal)
      : front_end_(backends.front_end(kind, settings)),
        tone_output_(backends.tone_output(tones_)),
        crash_handlers_(restoreFrontEnd, front_end_.get()),
        bytes_(stdin_is_terminal ? nullptr : std::make_unique<ByteInput>(0)),
        console_(front_end_->display(), bytes_ ? *bytes_ : front_end_->keys(), clock_, tones_),
        watcher_([this](int signal_number) { requestStop(signal_number); }) {}

  // Runs the game and whichever ending it comes to; returns the exit status.
  int run(bool prompt_allowed);

 private:
  void requestStop(int signal_number);

  // First, so that every thread started below inherits the blocked stop signals.
  StopSignalMask signal_mask_;
  TonePlayer tones_;
  // Before the sound: a front end that cannot run fails before anything is opened.
  std::unique_ptr<FrontEnd> front_end_;
  std::unique_ptr<ToneOutput> tone_output_;
  CrashHandlers crash_handlers_;
  std::unique_ptr<ByteInput> bytes_;
  SystemClock clock_;
  Console console_;
  // Last: its thread reaches everything above, and is joined before any of it goes.
  StopSignalWatcher watcher_;
};

void Machine::requestStop(int signal_number) {
  front_end_->requestStop(signal_number);
  if (bytes_) {
    bytes_->requestStop(signal_number);
  }
  tones_.requestStop(signal_number);
  tone_output_->requestStop();
}

int Machine::run(bool prompt_allowed) {
  return front_end_->run([&] {
    const SessionResult result = runSession(console_, *front_end_, tones_, prompt_allowed);
    // Leaving the alternate screen took the report away with the game's screen; the shell keeps this.
    writeAll(STDERR_FILENO, result.error_output);
    return result.exit_status;
  });
}

int startupFailure(std::string_view text) {
  writeAll(STDERR_FILENO, std::string(text) + "\n");
  return exitStatus(Ending::startupFailure);
}

}  // namespace

int runProgram(int /*argc*/, char** /*argv*/, const Backends& backends) {
  writeAll(STDOUT_FILENO, no87Line(std::getenv("NO87")));
  const bool stdin_is_terminal = ::isatty(STDIN_FILENO) == 1;
  const bool stdout_is_terminal = ::isatty(STDOUT_FILENO) == 1;

  std::unique_ptr<Machine> machine;
  try {
    machine =
        std::make_unique<Machine>(backends, FrontEndKind::terminal, FrontEndSettings{}, stdin_is_terminal);
  } catch (const StartupError& error) {
    return startupFailure(error.what());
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
