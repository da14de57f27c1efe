/*
 * Turns each wake-up into a pipe byte that stays readable until drained, so one sent before the
 * poll starts still ends it.
 */
#include "posix/wake_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vellora {

WakePipe::WakePipe() {
  if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe2");
  }
}

WakePipe::~WakePipe() {
  ::close(fds_[0]);
  ::close(fds_[1]);
}

void WakePipe::wake() const noexcept {
  const int saved_errno = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(fds_[1], &byte, 1);
  errno = saved_errno;
}

void WakePipe::drain() const noexcept {
  char bytes[64];
  // Ends when the emptied non-blocking pipe returns -1: 65 pending bytes take three reads.
  while (::read(fds_[0], bytes, sizeof bytes) > 0) {
  }
}

}  // namespace vellora
