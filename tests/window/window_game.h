#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "harness/spawn.h"
#include "harness/x_server.h"

namespace vellora::window_test {

// The private X server of the test harness, and what it reads back.
using harness::ExitStatus;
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

// The program, started on a display; killed with the object if it is still running.
class WindowGame {
 public:
  // On an X server.
  WindowGame(const XServer& server, const GameLaunch& launch);
  // Where `display` ("NAME=value" entries: WAYLAND_DISPLAY ...) says, with no DISPLAY.
  WindowGame(const std::vector<std::string>& display, const GameLaunch& launch);

  pid_t pid() const { return child_.pid(); }
  void writeInput(const std::string& bytes);
  void endInput();
  void sendSignal(int signal_number);

  // Waits for the program to end.
  ExitStatus waitExit(std::chrono::milliseconds timeout = 10s);
  bool running();
  // What it wrote to standard error so far.
  std::string errorOutput();

 private:
  harness::Fd input_;
  harness::Fd errors_;
  std::string error_text_;
  harness::Child child_;  // last, so that it is killed before its pipes close
};

// The program under test, from the build.
std::string gamePath();

}  // namespace vellora::window_test
