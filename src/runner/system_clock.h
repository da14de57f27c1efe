#pragma once

#include "console/seams.h"

namespace vellora {

// The machine's clock: the local time of day to the hundredth of a second, and real sleeps.
class SystemClock : public Clock {
 public:
  LocalTime localTime() override;
  void sleep(std::chrono::milliseconds delay) override;
};

}  // namespace vellora
