#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "console/seams.h"
#include "keyboard/keys.h"
#include "posix/wake_pipe.h"

namespace vellora {

// Keys from redirected standard input: every byte is the key with that character code, except that
// a line feed which does not directly follow a carriage return ends the line as the carriage return
// does, so that text files with either line end can be played. (Right after a carriage return it
// keeps its own meaning, Ctrl-J, which does nothing in an answer.) At the end of the input every
// wait answers KeyKind::endOfInput.
class ByteInput : public KeySource {
 public:
  explicit ByteInput(int fd = 0);
  ~ByteInput() override;
  ByteInput(const ByteInput&) = delete;
  ByteInput& operator=(const ByteInput&) = delete;

  Key waitKey() override;
  bool keyWaiting() override;
  void discardTypeahead() override;

  // Thread-safe: wakes a blocked waitKey, which then throws StopRequest(signal_number).
  void requestStop(int signal_number);

 private:
  static constexpr std::size_t kChunkBytes = 4096;

  // Throws StopRequest once a stop was requested.
  void checkStop() const;
  // One read() into the empty buffer; sets `ended_` at the end of the input or on a read error.
  // False when the read would have blocked.
  bool fill();

  int fd_;
  // Lets requestStop end a blocked poll from any thread without a timeout.
  WakePipe wake_;
  // Bytes read but not yet handed out: buffer_[begin_, end_).
  std::array<std::uint8_t, kChunkBytes> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
  // The byte handed out last, whoever took it (an answer or a pause).
  std::uint8_t previous_ = 0;
  std::atomic<int> stop_signal_{0};
};

}  // namespace vellora
