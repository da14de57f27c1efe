#pragma once

namespace vellora {

// Wakes a thread that is blocked in poll(): it polls readFd() beside its input, and another thread
// or a signal handler calls wake(). Both ends are non-blocking and closed on exec.
class WakePipe {
 public:
  // Throws std::system_error when the pipe cannot be made.
  WakePipe();
  ~WakePipe();
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;

  // The end to poll for POLLIN.
  int readFd() const { return fds_[0]; }
  // Thread-safe and async-signal-safe; errno is kept. A full pipe already wakes the waiter, so a
  // write that would block is simply dropped.
  void wake() const noexcept;
  // Reads away every wake-up so far, so that the next poll blocks again.
  void drain() const noexcept;

 private:
  int fds_[2] = {-1, -1};
};

}  // namespace vellora
