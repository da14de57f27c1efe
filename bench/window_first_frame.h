#pragma once

#include <chrono>
#include <string>

#include "harness/spawn.h"

struct _XDisplay;

namespace vellora::bench {

// Sees the first frame of a program's new window on an X server without keeping the server busy:
// the server reports the window's creation and then each drawing into it (DAMAGE), and only an
// area just drawn is read back, to see whether it shows anything but black. The single-threaded
// server answers the program under test at once, as it would on a desktop. (Reading the screen
// back every millisecond instead, 1.2 MB each time, made the program wait behind those copies, by
// a different amount at every start.)
class FirstFrameWatch {
 public:
  explicit FirstFrameWatch(const std::string& display);
  ~FirstFrameWatch();
  FirstFrameWatch(const FirstFrameWatch&) = delete;
  FirstFrameWatch& operator=(const FirstFrameWatch&) = delete;

  // Starts `command` and waits until one of its top-level windows shows a pixel that is not
  // black: the time from just before it was started, and the running program. Throws when it ends
  // first, or when nothing is shown within `timeout`.
  harness::Child start(const harness::Command& command, double& first_frame_ms,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  _XDisplay* display_ = nullptr;
  int damage_event_ = 0;
};

}  // namespace vellora::bench
