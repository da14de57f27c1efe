#include "runner/byte_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "core/run_error.h"

namespace vellora {

ByteInput::ByteInput(int fd) : fd_(fd) {}

ByteInput::~ByteInput() = default;

void ByteInput::checkStop() const {
  if (const int signal_number = stop_signal_.load(); signal_number != 0) {
    throw StopRequest(signal_number);
  }
}

bool ByteInput::fill() {
  for (;;) {
    const ssize_t count = ::read(fd_, buffer_.data(), buffer_.size());
    if (count > 0) {
      begin_ = 0;
      end_ = static_cast<std::size_t>(count);
      return true;
    }
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return false;
    }
    // The end of the input, or a read error, which leaves nothing more to read either.
    ended_ = true;
    return true;
  }
}

Key ByteInput::waitKey() {
  // Checked first, so that input that never blocks (a file) still ends at once when told to stop.
  checkStop();
  while (begin_ == end_ && !ended_) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_.readFd(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      ended_ = true;
      break;
    }
    checkStop();
    if ((fds[0].revents & POLLNVAL) != 0) {
      ended_ = true;
    } else if (fds[0].revents != 0) {
      fill();
    }
  }
  if (begin_ == end_) {
    return Key::of(KeyKind::endOfInput);
  }
  constexpr std::uint8_t kCarriageReturn = 13;
  constexpr std::uint8_t kLineFeed = 10;
  const std::uint8_t byte = buffer_[begin_++];
  const bool line_end = byte == kLineFeed && previous_ != kCarriageReturn;
  previous_ = byte;
  return Key::chr(line_end ? kCarriageReturn : byte);
}

bool ByteInput::keyWaiting() {
  if (begin_ != end_) {
    return true;
  }
  if (ended_) {
    return false;
  }
  pollfd fds[1] = {{fd_, POLLIN, 0}};
  if (::poll(fds, 1, 0) <= 0) {
    return false;
  }
  if ((fds[0].revents & POLLNVAL) != 0) {
    ended_ = true;
    return false;
  }
  // Readable may mean the end: read ahead into the buffer to tell, keeping what arrives.
  fill();
  return begin_ != end_;
}

// Redirected input holds answers, not keys typed ahead: dropping any would lose data.
void ByteInput::discardTypeahead() {}

void ByteInput::requestStop(int signal_number) {
  int expected = 0;
  stop_signal_.compare_exchange_strong(expected, signal_number);
  wake_.wake();
}

}  // namespace vellora
