#pragma once

#include <signal.h>

#include <array>
#include <atomic>
#include <functional>
#include <thread>

#include "posix/thread_signals.h"

namespace vellora {

// Blocks the stop signals (SIGTERM, SIGHUP, SIGINT) and the watcher's wake signal in the calling
// thread. Made before any other thread starts, so every thread inherits the mask and the stop
// signals reach only the StopSignalWatcher's sigwait. Ignores SIGPIPE, so that output to a
// terminal or pipe that went away fails as a write instead of killing the program before the
// terminal is given back. The mask and the SIGPIPE action found are restored on destruction.
class StopSignalMask {
 public:
  StopSignalMask();  // throws std::system_error
  ~StopSignalMask();
  StopSignalMask(const StopSignalMask&) = delete;
  StopSignalMask& operator=(const StopSignalMask&) = delete;

 private:
  sigset_t old_mask_{};
  struct sigaction old_pipe_action_ {};
};

// Crash signals (SIGSEGV, SIGABRT, SIGFPE, SIGBUS) first give the terminal back through `restore`,
// which must be async-signal-safe, then end the program with the same signal as before. The
// handlers found are restored on destruction. One instance at a time.
class CrashHandlers {
 public:
  using Restore = void (*)(void* context) noexcept;

  CrashHandlers(Restore restore, void* context);
  ~CrashHandlers();
  CrashHandlers(const CrashHandlers&) = delete;
  CrashHandlers& operator=(const CrashHandlers&) = delete;

  static constexpr std::array<int, 4> kSignals{SIGSEGV, SIGABRT, SIGFPE, SIGBUS};

 private:
  std::array<struct sigaction, kSignals.size()> old_actions_{};
};

// A thread of its own that sigwaits for the stop signals and hands each to `on_stop`, on that
// thread. Needs a StopSignalMask in place before it (and every other thread) is started. The
// destructor wakes the thread and joins it.
class StopSignalWatcher {
 public:
  explicit StopSignalWatcher(std::function<void(int signal_number)> on_stop);  // throws std::system_error
  ~StopSignalWatcher();
  StopSignalWatcher(const StopSignalWatcher&) = delete;
  StopSignalWatcher& operator=(const StopSignalWatcher&) = delete;

  // Sent to the watcher by its destructor; sigwaited for with the stop signals.
  static constexpr int kWakeSignal = SIGUSR1;

 private:
  void run();

  std::function<void(int)> on_stop_;
  std::atomic<bool> quitting_{false};
  std::thread thread_;
};

}  // namespace vellora
