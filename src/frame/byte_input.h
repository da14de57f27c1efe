#pragma once

#include "console/keys.h"
#include "console/seams.h"

namespace vellora {

// Keys from redirected standard input: every byte is the key with that character code. At the
// end of the input every wait answers KeyKind::endOfInput.
class ByteInput : public KeySource {
 public:
  explicit ByteInput(int fd = 0);
  ~ByteInput() override;
  ByteInput(const ByteInput&) = delete;
  ByteInput& operator=(const ByteInput&) = delete;

  Key waitKey() override;
  bool keyWaiting() override;
  void discardTypeahead() override;
  bool isTerminal() const override { return false; }

  // Thread-safe: wakes a blocked waitKey, which then throws StopRequest(signal_number).
  void requestStop(int signal_number);

 private:
  int fd_;
  int wake_pipe_[2] = {-1, -1};
  // (further members chosen by the implementation)
};

}  // namespace vellora
