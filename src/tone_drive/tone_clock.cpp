#include "tone_drive/tone_clock.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "posix/thread_signals.h"
#include "tone_drive/tone_driver_waits.h"

namespace vellora {

namespace {

// A player tick is 2048 counts of the 1,193,182 Hz timer: 1,716,400 ns and a remainder that is carried
// so that the deadlines never drift.
constexpr std::int64_t kTickNumeratorNs = 2048LL * 1'000'000'000LL;
constexpr std::int64_t kTimerHz = 1193182;
constexpr std::int64_t kTickWholeNs = kTickNumeratorNs / kTimerHz;
constexpr std::int64_t kTickRemainder = kTickNumeratorNs % kTimerHz;

}  // namespace

ToneClock::ToneClock(TonePlayer& player) : player_(player), thread_([this] { run(); }) {}

ToneClock::~ToneClock() {
  requestShutdown();
  join();
}

void ToneClock::requestRetire() {
  wake_.request_stop();
}

void ToneClock::requestShutdown() {
  shutdown_.store(true);
  wake_.request_stop();
}

void ToneClock::join() {
  if (thread_.joinable()) {
    thread_.join();
  }
}

void ToneClock::run() {
  blockAsynchronousSignals();
  while (!shutdown_.load() && waitUntilActive(player_, wake_.get_token())) {
    drive();
  }
}

void ToneClock::drive() {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  std::int64_t deadline_ns = 0;  // of the next tick, from `start`
  std::int64_t remainder = 0;
  const auto advance = [&] {
    deadline_ns += kTickWholeNs;
    remainder += kTickRemainder;
    if (remainder >= kTimerHz) {
      remainder -= kTimerHz;
      ++deadline_ns;
    }
  };
  advance();
  while (!shutdown_.load()) {
    // Only relative sleeps: they keep working when the clock is frozen or faked. A running clock
    // never leaves more than one tick to the deadline; a frozen one would leave a little more after
    // every tick, so no sleep is longer than a tick and the tones keep their pace by the sleeps.
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);
    if (elapsed.count() < deadline_ns) {
      std::this_thread::sleep_for(
          std::chrono::nanoseconds(std::min(deadline_ns - elapsed.count(), kTickWholeNs + 1)));
    }
    const std::int64_t now_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    // Every tick that is due, and at least the one slept for: a clock that stands still must not
    // stop the tones.
    do {
      player_.tick();
      advance();
      if (!player_.active()) {
        return;
      }
    } while (deadline_ns <= now_ns);
  }
}

}  // namespace vellora
