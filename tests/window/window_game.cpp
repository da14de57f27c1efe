/*
 * Runs the game as a child process with an environment built from scratch, and lets a test feed
 * its input, signal it, read its error output and await its end. The constructor prepares
 * everything, forks and keeps the parent's ends of the pipes plus a process descriptor. waitExit
 * is where the end is noticed: it reaps the child and stores the result in exit_, which running()
 * and the destructor rely on.
 */
#include "window/window_game.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <stdexcept>

namespace vellora::window_test {

namespace {

constexpr const char* kFakeTimeLibrary = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// Follows the shell's convention: death by SIGKILL, number 9, gives 137. A program that itself
// exits with 143 therefore looks the same as one killed by SIGTERM.
ExitStatus decode(int status) {
  if (WIFSIGNALED(status)) {
    return ExitStatus{true, 128 + WTERMSIG(status)};
  }
  return ExitStatus{true, WEXITSTATUS(status)};
}

}  // namespace

std::string gamePath() {
  return VELLORA_GAME_PATH;
}

WindowGame::WindowGame(const XServer& server, const GameLaunch& launch) {
  // Later entries replace earlier ones of the same name.
  std::map<std::string, std::string> variables = {{"DISPLAY", server.display()}, {"SDL_AUDIODRIVER", "dummy"},
                                                  {"LANG", "C.UTF-8"},           {"TZ", "UTC"},
                                                  {"PATH", "/usr/bin:/bin"},     {"HOME", "/tmp"}};
  // The child inherits nothing, so the leak checker's options have to be passed on by hand.
  if (const char* lsan = std::getenv("LSAN_OPTIONS")) {
    variables["LSAN_OPTIONS"] = lsan;
  }
  if (launch.frozen_time) {
    variables["LD_PRELOAD"] = kFakeTimeLibrary;
    variables["FAKETIME"] = "2024-01-15 " + *launch.frozen_time;
    // Only the time of day stands still; the monotonic clock runs on, so that delays measured by
    // it still pass.
    variables["FAKETIME_DONT_FAKE_MONOTONIC"] = "1";
    // libfaketime's file-time wrappers take a lock that its own destructor has freed by the time
    // the leak checker reads the libraries' debug files at exit, which then aborts the program.
    variables["NO_FAKE_STAT"] = "1";
    // The preloaded library comes ahead of the AddressSanitizer runtime, which would otherwise
    // refuse to start.
    variables["ASAN_OPTIONS"] = "verify_asan_link_order=0";
  }
  for (const std::string& entry : launch.environment) {
    const auto equals = entry.find('=');
    // Split at the first equals sign, so "A=b=c" sets A to "b=c". An entry without one sets an
    // empty value and does not remove the variable.
    variables[entry.substr(0, equals)] = equals == std::string::npos ? "" : entry.substr(equals + 1);
  }
  std::vector<std::string> env;
  for (const auto& [name, value] : variables) {
    env.push_back(name + "=" + value);
  }
  std::vector<std::string> argv = {gamePath()};
  argv.insert(argv.end(), launch.arguments.begin(), launch.arguments.end());
  // The pointer arrays are built before the fork, so the child has no memory to allocate between
  // fork and execve.
  std::vector<char*> env_pointers;
  for (std::string& entry : env) {
    env_pointers.push_back(entry.data());
  }
  env_pointers.push_back(nullptr);
  std::vector<char*> argv_pointers;
  for (std::string& arg : argv) {
    argv_pointers.push_back(arg.data());
  }
  argv_pointers.push_back(nullptr);

  int input[2] = {-1, -1};
  int errors[2] = {-1, -1};
  // Close-on-exec drops the child's original descriptors at execve, while the dup2 copies on 0, 1
  // and 2 survive. Otherwise the game would hold the write end of its own input and never see it
  // end.
  if ((launch.piped_input && ::pipe2(input, O_CLOEXEC) != 0) || ::pipe2(errors, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  pid_ = ::fork();
  if (pid_ < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    // A blocked signal stays blocked across execve, so the mask is cleared for the signals a test
    // sends to arrive.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // A session of its own: no controlling terminal, as when started from a desktop.
    ::setsid();
    const int null_fd = ::open("/dev/null", O_RDWR);
    ::dup2(launch.piped_input ? input[0] : null_fd, 0);
    ::dup2(null_fd, 1);
    ::dup2(errors[1], 2);
    ::execve(argv_pointers[0], argv_pointers.data(), env_pointers.data());
    ::_exit(127);
  }
  if (launch.piped_input) {
    ::close(input[0]);
    // Stays -1 without piped input, which turns writeInput and endInput into no-ops.
    input_fd_ = input[1];
  }
  ::close(errors[1]);
  error_fd_ = errors[0];
  ::fcntl(error_fd_, F_SETFL, ::fcntl(error_fd_, F_GETFL) | O_NONBLOCK);
  // This descriptor becomes readable when the process ends, which lets waitExit poll with a
  // timeout; waitpid has none.
  pid_fd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
}

WindowGame::~WindowGame() {
  // Once exit_ is set the child has been reaped and its number may belong to another process, so
  // it is not signalled.
  if (!exit_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  for (const int fd : {pid_fd_, input_fd_, error_fd_}) {
    if (fd >= 0) {
      ::close(fd);
    }
  }
}

void WindowGame::writeInput(const std::string& bytes) {
  if (input_fd_ >= 0) {
    static_cast<void>(::write(input_fd_, bytes.data(), bytes.size()));
  }
}

void WindowGame::endInput() {
  if (input_fd_ >= 0) {
    ::close(input_fd_);
    // Keeps the destructor from closing the same number again.
    input_fd_ = -1;
  }
}

void WindowGame::sendSignal(int signal_number) {
  ::kill(pid_, signal_number);
}

// The first successful wait is remembered, because a child can be reaped only once; later calls
// return the stored status. On a timeout the default ExitStatus comes back, which running() takes
// as not yet exited.
ExitStatus WindowGame::waitExit(std::chrono::milliseconds timeout) {
  if (!exit_) {
    pollfd poller{pid_fd_, POLLIN, 0};
    if (::poll(&poller, 1, static_cast<int>(timeout.count())) == 1) {
      int status = 0;
      if (::waitpid(pid_, &status, 0) == pid_) {
        exit_ = decode(status);
      }
    }
  }
  return exit_.value_or(ExitStatus{});
}

bool WindowGame::running() {
  return !waitExit(0ms).exited;
}

// Returns everything written so far, not just what is new: each call adds to error_text_. The pipe
// does not block, so the loop stops when it is empty (-1) as well as when it is closed (0).
std::string WindowGame::errorOutput() {
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::read(error_fd_, buffer, sizeof buffer)) > 0) {
    error_text_.append(buffer, static_cast<std::size_t>(got));
  }
  return error_text_;
}

}  // namespace vellora::window_test
