/*
 * Builds signal sets and applies one as the calling thread's mask.
 */
#include "posix/thread_signals.h"

#include <pthread.h>

#include <csignal>
#include <initializer_list>

namespace vellora {

void blockAsynchronousSignals() {
  sigset_t set;
  sigfillset(&set);
  // A hardware fault raised while its signal is blocked has undefined results, so a handler could
  // not be relied on.
  for (const int synchronous : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) {
    sigdelset(&set, synchronous);
  }
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

sigset_t stopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : kStopSignals) {
    sigaddset(&set, signal_number);
  }
  return set;
}

}  // namespace vellora
