#include "runner/signals.h"

#include <pthread.h>

#include <cerrno>
#include <system_error>

namespace vellora {

namespace {

sigset_t watchedSignals() {
  sigset_t set = stopSignalSet();
  sigaddset(&set, StopSignalWatcher::kWakeSignal);
  return set;
}

std::atomic<CrashHandlers::Restore> g_crash_restore{nullptr};
std::atomic<void*> g_crash_context{nullptr};

extern "C" void onCrashSignal(int signal_number) {
  const CrashHandlers::Restore restore = g_crash_restore.load();
  if (restore != nullptr) {
    restore(g_crash_context.load());
  }
  // SA_RESETHAND has put the default action back: the signal, raised again, ends the program as
  // it would have without us once this handler returns.
  ::raise(signal_number);
}

}  // namespace

StopSignalMask::StopSignalMask() {
  const sigset_t set = watchedSignals();
  if (const int error = ::pthread_sigmask(SIG_BLOCK, &set, &old_mask_); error != 0) {
    throw std::system_error(error, std::generic_category(), "pthread_sigmask");
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (::sigaction(SIGPIPE, &ignore, &old_pipe_action_) != 0) {
    const int error = errno;
    ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
    throw std::system_error(error, std::generic_category(), "sigaction");
  }
}

StopSignalMask::~StopSignalMask() {
  ::sigaction(SIGPIPE, &old_pipe_action_, nullptr);
  ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
}

CrashHandlers::CrashHandlers(Restore restore, void* context) {
  g_crash_context.store(context);
  g_crash_restore.store(restore);
  struct sigaction action {};
  action.sa_handler = onCrashSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (std::size_t i = 0; i < kSignals.size(); ++i) {
    ::sigaction(kSignals[i], &action, &old_actions_[i]);
  }
}

CrashHandlers::~CrashHandlers() {
  for (std::size_t i = kSignals.size(); i-- > 0;) {
    ::sigaction(kSignals[i], &old_actions_[i], nullptr);
  }
  g_crash_restore.store(nullptr);
  g_crash_context.store(nullptr);
}

StopSignalWatcher::StopSignalWatcher(std::function<void(int)> on_stop)
    : on_stop_(std::move(on_stop)), thread_([this] { run(); }) {}

StopSignalWatcher::~StopSignalWatcher() {
  quitting_.store(true);
  ::pthread_kill(thread_.native_handle(), kWakeSignal);
  thread_.join();
}

void StopSignalWatcher::run() {
  const sigset_t set = watchedSignals();
  while (!quitting_.load()) {
    int signal_number = 0;
    if (::sigwait(&set, &signal_number) != 0) {
      return;  // only an invalid set fails, and it would fail every time
    }
    // The wake signal only makes the loop look at the flag again; one from outside is ignored.
    if (signal_number != kWakeSignal && on_stop_) {
      on_stop_(signal_number);
    }
  }
}

}  // namespace vellora
