#include "runner/program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "core/run_error.h"
#include "posix/write_all.h"
#include "runner/byte_input.h"
#include "runner/options.h"
#include "runner/signals.h"
#include "runner/system_clock.h"
#include "session/endings.h"
#include "session/session.h"
#include "tones/tone_player.h"

namespace vellora {

namespace {

bool sameFile(int fd, int other_fd) {
  struct stat first {};
  struct stat second {};
  return ::fstat(fd, &first) == 0 && ::fstat(other_fd, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

void restoreFrontEnd(void* front_end) noexcept {
  static_cast<NativeFrontEnd*>(front_end)->emergencyRestore();
}

// Everything the game runs on, in the order it is set up; members are given back in reverse.
class Machine {
 public:
  Machine(const Backends& backends, const FrontEndChoice& front_end, const FrontEndSettings& settings,
          bool answers_from_stdin)
      : front_end_(front_end.make(settings)),
        tone_output_(backends.tone_output(tones_)),
        crash_handlers_(restoreFrontEnd, front_end_.get()),
        bytes_(answers_from_stdin ? std::make_unique<ByteInput>(0) : nullptr),
        console_(front_end_->display(), bytes_ ? *bytes_ : front_end_->keys(), clock_, tones_),
        watcher_([this](int signal_number) { requestStop(signal_number); }) {
    console_.setTranscriptListener(front_end_->listener());
  }

  // Runs the game and whichever ending it comes to; returns the exit status. `place` is where the
  // front end shows the game.
  int run(bool prompt_allowed, Place place);

 private:
  void requestStop(int signal_number);

  // First, so that every thread started below inherits the blocked stop signals.
  StopSignalMask signal_mask_;
  TonePlayer tones_;
  // Before the sound: a front end that cannot run fails before anything is opened.
  std::unique_ptr<NativeFrontEnd> front_end_;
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

int Machine::run(bool prompt_allowed, Place place) {
  return front_end_->run(
      [&] {
        const SessionResult result = runSession(console_, *front_end_, prompt_allowed);
        // Leaving the alternate screen took the report away with the game's screen; the shell keeps
        // this. Lines stay where they were written: when standard error is the same terminal or file,
        // the report already stands there once.
        if (!(result.report_shown && place == Place::lines && sameFile(STDOUT_FILENO, STDERR_FILENO))) {
          writeAll(STDERR_FILENO, result.error_output);
        }
        return result.exit_status;
      },
      [this](int signal_number) { requestStop(signal_number); });
}

// A command line that cannot be followed, as command-line tools report it.
constexpr int kUsageStatus = 2;

int startupFailure(std::string_view text) {
  writeAll(STDERR_FILENO, std::string(text) + "\n");
  return exitStatus(Ending::startupFailure);
}

// A window started from a desktop menu has its standard input on /dev/null or nothing: only a
// file or a pipe holds answers.
bool holdsAnswers(int fd) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && (S_ISREG(status.st_mode) || S_ISFIFO(status.st_mode));
}

// A window reads answers only from a file or a pipe; the terminal's games read every standard input
// that is not the terminal.
bool answersFromStdin(Place place, const Surroundings& where) {
  if (where.stdin_is_terminal) {
    return false;
  }
  return place != Place::display || where.stdin_holds_answers;
}

bool environmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

int runProgram(int argc, char** argv, const Backends& backends) {
  const ParsedOptions parsed =
      parseOptions(std::vector<std::string_view>(argv + std::min(argc, 1), argv + argc), backends.front_ends);
  if (parsed.error) {
    writeAll(STDERR_FILENO, parsed.error->message + "\n");
    return kUsageStatus;
  }
  const Options& options = *parsed.options;
  switch (options.action) {
    case Options::Action::help:
      writeAll(STDOUT_FILENO, usageText(backends.front_ends));
      return 0;
    case Options::Action::version:
      writeAll(STDOUT_FILENO, versionText());
      return 0;
    case Options::Action::play:
      break;
  }

  writeAll(STDOUT_FILENO, no87Line(std::getenv("NO87")));
  Surroundings where;
  where.stdin_is_terminal = ::isatty(STDIN_FILENO) == 1;
  where.stdout_is_terminal = ::isatty(STDOUT_FILENO) == 1;
  where.display_reachable = environmentSet("DISPLAY") || environmentSet("WAYLAND_DISPLAY");
  where.stdin_holds_answers = holdsAnswers(STDIN_FILENO);
  const FrontEndChoice* front_end =
      chooseFrontEnd(options.front_end, options.settings, where, backends.front_ends);
  if (front_end == nullptr) {
    return startupFailure(kNowhereToPlay);
  }
  const Place place = front_end->placeWith(options.settings);
  const bool answers_from_stdin = answersFromStdin(place, where);
  // The end-of-run prompt needs the keyboard that the game's screen is shown with.
  const bool prompt_allowed = !answers_from_stdin && (place == Place::display ||
                                                      (where.stdin_is_terminal && where.stdout_is_terminal));

  std::unique_ptr<Machine> machine;
  try {
    machine = std::make_unique<Machine>(backends, *front_end, options.settings, answers_from_stdin);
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
  const int status = machine->run(prompt_allowed, place);
  // Joins the threads and gives back the signal handlers and the mask.
  machine.reset();
  return status;
}

}  // namespace vellora
