#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "harness/x_server.h"

namespace vellora::window_test {

// The private X server of the test harness, and what it reads back.
using harness::Grab;
using harness::XServer;
using harness::XWindow;
using namespace std::chrono_literals;

// How to start the program under test.
struct GameLaunch {
  std::vector<std::string> arguments = {"--window"};
  // "HH:MM:SS": the clock is frozen there (UTC) through libfaketime, so the deals are known.
  std::optional<std::string> frozen_time;
  // Standard input is a pipe that the test writes to (writeInput, endInput); otherwise /dev/null.
  bool piped_input = false;
  // "NAME=value", after (and in place of) the defaults: SDL_AUDIODRIVER=dummy, TZ=UTC ...
  std::vector<std::string> environment;
};

// The exit of the program: `code` is the exit status, or 128 + the signal that ended it.
struct ExitStatus {
  bool exited = false;  // false while it still runs (timeout)
  int code = -1;
};

// The program, started on an X server; killed with the object if it is still running.
class WindowGame {
 public:
  WindowGame(const XServer& server, const GameLaunch& launch);
  ~WindowGame();
  WindowGame(const WindowGame&) = delete;
  WindowGame& operator=(const WindowGame&) = delete;

  pid_t pid() const { return pid_; }
  void writeInput(const std::string& bytes);
  void endInput();
  void sendSignal(int signal_number);

  // Waits for the program to end.
  ExitStatus waitExit(std::chrono::milliseconds timeout = 10s);
  bool running();
  // What it wrote to standard error so far.
  std::string errorOutput();

 private:
  pid_t pid_ = -1;
  int pid_fd_ = -1;
  int input_fd_ = -1;
  int error_fd_ = -1;
  std::string error_text_;
  std::optional<ExitStatus> exit_;
};

// The program under test, from the build.
std::string gamePath();

}  // namespace vellora::window_test
