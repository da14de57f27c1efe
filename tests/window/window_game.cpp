/*
 * Starts the program under test as a child process with an environment built from scratch, and
 * gives the tests its input, its exit status and its standard error. The constructor settles the
 * variables, spawns the child and takes over its pipes, which the other methods then use.
 */
#include "window/window_game.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

namespace vellora::window_test {

namespace {

constexpr const char* kFakeTimeLibrary = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

}  // namespace

std::string gamePath() {
  return VELLORA_GAME_PATH;
}

WindowGame::WindowGame(const XServer& server, const GameLaunch& launch)
    : WindowGame({"DISPLAY=" + server.display()}, launch) {}

WindowGame::WindowGame(const std::vector<std::string>& display, const GameLaunch& launch) {
  // Later entries replace earlier ones of the same name.
  std::map<std::string, std::string> variables = {{"SDL_AUDIODRIVER", "dummy"},
                                                  {"LANG", "C.UTF-8"},
                                                  {"TZ", "UTC"},
                                                  {"PATH", "/usr/bin:/bin"},
                                                  {"HOME", "/tmp"}};
  // The child inherits nothing, so the leak checker's options have to be handed on by name.
  if (const char* lsan = std::getenv("LSAN_OPTIONS")) {
    variables["LSAN_OPTIONS"] = lsan;
  }
  std::vector<std::string> entries = display;
  entries.insert(entries.end(), launch.environment.begin(), launch.environment.end());
  if (launch.frozen_time) {
    variables["LD_PRELOAD"] = kFakeTimeLibrary;
    // A plain date and time stops the clock at that moment. The monotonic clock is left real, so
    // that timeouts and delays still pass.
    variables["FAKETIME"] = "2024-01-15 " + *launch.frozen_time;
    variables["FAKETIME_DONT_FAKE_MONOTONIC"] = "1";
    // libfaketime's file-time wrappers take a lock that its own destructor has freed by the time
    // the leak checker reads the libraries' debug files at exit, which then aborts the program.
    variables["NO_FAKE_STAT"] = "1";
    // The preloaded library comes ahead of the AddressSanitizer runtime, which would otherwise
    // refuse to start.
    variables["ASAN_OPTIONS"] = "verify_asan_link_order=0";
  }
  for (const std::string& entry : entries) {
    // Only the first equals sign divides, so "A=b=c" sets A to "b=c". An entry without one sets an
    // empty value.
    const auto equals = entry.find('=');
    variables[entry.substr(0, equals)] = equals == std::string::npos ? "" : entry.substr(equals + 1);
  }
  harness::Command command;
  command.argv = {gamePath()};
  command.argv.insert(command.argv.end(), launch.arguments.begin(), launch.arguments.end());
  command.inherit_environment = false;
  for (const auto& [name, value] : variables) {
    command.environment.push_back(name + "=" + value);
  }
  command.fds = {{0, launch.piped_input ? harness::Redirect::pipeToChild() : harness::Redirect::null()},
                 {1, harness::Redirect::null()},
                 {2, harness::Redirect::pipeFromChild()}};
  // A session of its own: no controlling terminal, as when started from a desktop.
  command.new_session = true;
  child_ = harness::Child(command);
  input_ = child_.takePipe(0);
  // The reading end is made non-blocking below, so that errorOutput can be called while the
  // program is still running.
  errors_ = child_.takePipe(2);
  ::fcntl(errors_.get(), F_SETFL, ::fcntl(errors_.get(), F_GETFL) | O_NONBLOCK);
}

void WindowGame::writeInput(const std::string& bytes) {
  if (input_) {
    static_cast<void>(::write(input_.get(), bytes.data(), bytes.size()));
  }
}

void WindowGame::endInput() {
  // Closing the only writing end held here lets the program read end of file.
  input_.reset();
}

void WindowGame::sendSignal(int signal_number) {
  child_.signal(signal_number);
}

ExitStatus WindowGame::waitExit(std::chrono::milliseconds timeout) {
  return child_.wait(timeout);
}

bool WindowGame::running() {
  // A wait of no length just asks whether the program has ended.
  return !waitExit(0ms).exited;
}

std::string WindowGame::errorOutput() {
  char buffer[4096];
  ssize_t got = 0;
  // Stops when the pipe is empty for now or closed. The text is kept across calls, so each returns
  // everything since the start.
  while ((got = ::read(errors_.get(), buffer, sizeof buffer)) > 0) {
    error_text_.append(buffer, static_cast<std::size_t>(got));
  }
  return error_text_;
}

}  // namespace vellora::window_test
