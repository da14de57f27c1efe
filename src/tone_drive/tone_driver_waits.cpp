#include "tone_drive/tone_driver_waits.h"

namespace vellora {

bool waitUntilActive(TonePlayer& player, std::stop_token stop) {
  // The callback runs in the thread that requests the stop.
  const std::stop_callback wake(stop, [&player] { player.wakeDrivers(); });
  return player.waitUntilActive([&stop] { return stop.stop_requested(); });
}

bool waitUntilIdleFor(TonePlayer& player, std::chrono::milliseconds quiet, std::stop_token stop) {
  const std::stop_callback wake(stop, [&player] { player.wakeDrivers(); });
  return player.waitUntilIdleFor(quiet, [&stop] { return stop.stop_requested(); });
}

}  // namespace vellora
