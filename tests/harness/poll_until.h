#pragma once

#include <chrono>
#include <thread>

namespace vellora::harness {

// Asks `done` every `step` until it holds or `timeout` has passed, and says whether it held: for what
// another process changes with no event to wait on (a window mapped or gone on a display server).
template <class Done>
bool pollUntil(Done done, std::chrono::milliseconds timeout,
               std::chrono::milliseconds step = std::chrono::milliseconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(step);
  }
  return true;
}

}  // namespace vellora::harness
