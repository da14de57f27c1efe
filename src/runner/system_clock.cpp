#include "runner/system_clock.h"

#include <ctime>
#include <thread>

namespace vellora {

LocalTime SystemClock::localTime() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  if (::localtime_r(&now.tv_sec, &local) == nullptr) {
    return LocalTime{};
  }
  // A leap second (60) is still within the last second of its minute.
  const int seconds = local.tm_sec > 59 ? 59 : local.tm_sec;
  return LocalTime{local.tm_hour, local.tm_min, seconds, static_cast<int>(now.tv_nsec / 10'000'000)};
}

void SystemClock::sleep(std::chrono::milliseconds delay) {
  std::this_thread::sleep_for(delay);
}

}  // namespace vellora
