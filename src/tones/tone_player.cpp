#include "tones/tone_player.h"

#include <cmath>
#include <utility>

#include "core/bit_cast.h"
#include "core/run_error.h"
#include "tones/tick_clock.h"

namespace vellora {

namespace {

constexpr std::uint16_t kMaxLengthTicks = 65535;
constexpr std::uint8_t kToneKind = 1;
constexpr std::uint16_t kSilentDivisor = 18;  // what frequency 0 gets: about 66 kHz, never heard
// A frequency becomes a timer divisor with the rounded clock of 1,193,180 Hz that the old game's
// run-time divided by, although the timer then counts at TonePlayer::kTimerHz (1,193,182 Hz): so
// every frequency gets the divisor, and the pitch, that the game's speaker played. The two give
// different divisors for some frequencies (41 Hz: 29101 against 29102), so neither stands in for
// the other.
constexpr double kDivisorClockHz = 1193180.0;
constexpr int kLowestFrequencyHz = 37;
constexpr int kHighestFrequencyHz = 32767;
constexpr int kPlayerTicksPerClockTick = 22;  // with the half added on, 33 per 32 clock ticks

// Round to the nearest integer, ties to even, whatever rounding mode the floating-point unit is in.
double roundHalfEven(double value) {
  const double below = std::floor(value);
  const double fraction = value - below;
  if (fraction > 0.5) {
    return below + 1.0;
  }
  if (fraction < 0.5) {
    return below;
  }
  const double half = below * 0.5;
  return std::floor(half) == half ? below : below + 1.0;
}

}  // namespace

TonePlayer::TonePlayer(Drive drive) : mode_(drive == Drive::manual ? Mode::manual : Mode::background) {}

TonePlayer::TonePlayer(TickClock& clock, TickListener* listener)
    : mode_(Mode::clocked), clock_(&clock), listener_(listener) {}

void TonePlayer::playTone(int frequency_hz, Real duration_ticks, std::source_location where) {
  const auto bits = bitCast<std::uint32_t>(duration_ticks);
  if ((bits & 0x80000000u) != 0) {
    throw RunError(ErrorCode::illegalFunctionCall, where);
  }
  // Bits 16 to 30 clear: +0 and the tiniest values below 2^-133 count as zero.
  if ((bits & 0x7fff0000u) == 0) {
    stopAllTones();
    return;
  }
  // Infinities, NaN and anything from 2^31 up are refused like every other duration that is too long.
  const double duration = duration_ticks;
  if (!(duration < 2147483648.0) || roundHalfEven(duration) >= 65536.0) {
    throw RunError(ErrorCode::illegalFunctionCall, where);
  }
  // The product of a single and 22 fits a double's mantissa, so it is exact before the rounding.
  const double scaled = roundHalfEven(duration * kPlayerTicksPerClockTick);
  const auto n = static_cast<std::uint32_t>(scaled > kMaxLengthTicks ? kMaxLengthTicks : scaled);
  if (n == 0) {
    return;
  }

  std::unique_lock lock(mutex_);
  catchUpLocked(lock);
  waitFor(lock, WaitFor::roomForTone);
  const std::uint32_t length = n + n / 2;
  const auto length_ticks = static_cast<std::uint16_t>(length > kMaxLengthTicks ? kMaxLengthTicks : length);
  std::uint16_t divisor = 0;
  if (frequency_hz == 0) {
    divisor = kSilentDivisor;
  } else if (frequency_hz >= kLowestFrequencyHz && frequency_hz <= kHighestFrequencyHz) {
    divisor = static_cast<std::uint16_t>(kDivisorClockHz / frequency_hz);
  } else {
    throw RunError(ErrorCode::illegalFunctionCall, where);
  }
  waitFor(lock, WaitFor::queueRoom);
  appendLocked(length_ticks, divisor);
  if (!active_) {
    // The speaker channel is reprogrammed here and holds still until the first tick loads a divisor,
    // so nothing sounds before the tone's own first tick.
    active_ = true;
    ++starts_;
    if (mode_ == Mode::clocked) {
      clock_->start();
      clock_ticks_ = 0;
      lag_ticks_ = 0;
    }
    changed_.notify_all();
  }
}

void TonePlayer::beep() {
  {
    std::unique_lock lock(mutex_);
    catchUpLocked(lock);
    waitFor(lock, WaitFor::idle);
  }
  if (bell_) {
    bell_();
  }
}

void TonePlayer::stopAllTones() {
  bool cut_off = false;
  std::uint64_t after_tick = 0;
  {
    std::unique_lock lock(mutex_);
    catchUpLocked(lock);
    cut_off = active_;
    after_tick = clock_ticks_;
    stopLocked();
    ++stops_;
  }
  changed_.notify_all();
  if (cut_off && listener_ != nullptr) {
    listener_->stopped(after_tick);
  }
}

void TonePlayer::setBeforeWait(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  before_wait_ = std::move(hook);
}

void TonePlayer::setBell(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  bell_ = std::move(hook);
}

SpeakerState TonePlayer::tick() {
  return tickAndReport().speaker;
}

TickReport TonePlayer::tickAndReport() {
  TickReport report;
  {
    std::lock_guard lock(mutex_);
    report.stops = stops_;
    report.released_wait = tickLocked();
    report.speaker = speaker_;
  }
  // Notified after the lock is let go, so that a woken call of the game's side does not wake only
  // to block on the lock again: the pause's stop then has the best chance of reaching the driver
  // before its next tick.
  changed_.notify_all();
  return report;
}

std::uint64_t TonePlayer::stopCount() const {
  std::lock_guard lock(mutex_);
  return stops_;
}

SpeakerState TonePlayer::speaker() const {
  std::lock_guard lock(mutex_);
  return speaker_;
}

bool TonePlayer::active() const {
  std::lock_guard lock(mutex_);
  return active_;
}

bool TonePlayer::waitUntilActive(const std::function<bool()>& give_up) {
  std::unique_lock lock(mutex_);
  const auto stopped = [&] { return stop_requested_ || (give_up && give_up()); };
  changed_.wait(lock, [&] { return active_ || stopped(); });
  return !stopped();
}

bool TonePlayer::waitUntilIdleFor(std::chrono::milliseconds quiet, const std::function<bool()>& give_up) {
  std::unique_lock lock(mutex_);
  const auto stopped = [&] { return stop_requested_ || (give_up && give_up()); };
  for (;;) {
    changed_.wait(lock, [&] { return !active_ || stopped(); });
    if (stopped()) {
      return false;
    }
    // Idle now; done once no tone starts for the whole of `quiet`.
    const std::uint64_t starts = starts_;
    if (!changed_.wait_for(lock, quiet, [&] { return active_ || starts_ != starts || stopped(); })) {
      return true;
    }
    if (stopped()) {
      return false;
    }
  }
}

void TonePlayer::wakeDrivers() {
  // Taken before notifying, so that a driver is either still before its look at `give_up` or
  // already blocked, never in between.
  const std::lock_guard lock(mutex_);
  changed_.notify_all();
}

void TonePlayer::requestStop(int signal_number) {
  std::lock_guard lock(mutex_);
  if (!stop_requested_) {
    stop_requested_ = true;
    stop_signal_ = signal_number;
  }
  changed_.notify_all();
}

void TonePlayer::runDueTicks() {
  if (mode_ != Mode::clocked) {
    return;
  }
  std::unique_lock lock(mutex_);
  // The game is waiting elsewhere, so it has caught up with the clock.
  lag_ticks_ = 0;
  catchUpLocked(lock);
}

std::optional<std::uint64_t> TonePlayer::nextTickDue() const {
  const std::lock_guard lock(mutex_);
  if (mode_ != Mode::clocked || !active_) {
    return std::nullopt;
  }
  return clock_ticks_ + 1;
}

int TonePlayer::waitingCount() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

int TonePlayer::ticksLeft() const {
  std::lock_guard lock(mutex_);
  return ticks_left_;
}

int TonePlayer::queueBytesUsed() const {
  std::lock_guard lock(mutex_);
  return used_;
}

int TonePlayer::tickPhase() const {
  std::lock_guard lock(mutex_);
  return tick_phase_;
}

std::uint64_t TonePlayer::ticksRun() const {
  std::lock_guard lock(mutex_);
  return ticks_run_;
}

bool TonePlayer::satisfiedLocked(WaitFor what) const {
  switch (what) {
    case WaitFor::roomForTone:
      return waiting_ <= 1 && ticks_left_ <= 1;
    case WaitFor::queueRoom:
      return used_ <= kMaxBytesBeforeAppend;
    case WaitFor::idle:
      return !active_;
  }
  return true;
}

void TonePlayer::waitFor(std::unique_lock<std::mutex>& lock, WaitFor what) {
  if (satisfiedLocked(what)) {
    return;
  }
  // Counted from here: ticks that run while the screen is being handed over count too.
  const std::uint64_t since_tick = ticks_run_;
  // The tick that satisfies this wait is marked as the one that let the game go on, however the
  // wait ends; the lock is held again by then.
  struct Pending {
    std::unique_lock<std::mutex>& lock;
    bool& flag;
    ~Pending() {
      if (!lock.owns_lock()) {
        lock.lock();
      }
      flag = false;
    }
  };
  bool& release_pending = release_pending_[static_cast<std::size_t>(what)];
  release_pending = true;
  const Pending pending{lock, release_pending};
  const auto latched = [&] { return satisfied_after_tick_[static_cast<std::size_t>(what)] > since_tick; };
  if (before_wait_) {
    // The hook writes to the terminal: the ticks must not be held up meanwhile.
    const std::function<void()> hook = before_wait_;
    lock.unlock();
    hook();
    lock.lock();
  }
  bool slept = false;
  while (!satisfiedLocked(what) && !latched()) {
    if (stop_requested_) {
      throw StopRequest(stop_signal_);
    }
    switch (mode_) {
      case Mode::manual:
        tickLocked();
        break;
      case Mode::background:
        changed_.wait(lock);
        break;
      case Mode::clocked: {
        // An unsatisfied wait means a tone is sounding or queued, so there is a tick to run.
        const std::uint64_t due = clock_->ticksDue();
        if (due > clock_ticks_ || slept) {
          // After a sleep the tick slept for runs even if the clock has not moved: a clock that
          // stands still must not stop the tones.
          clockedTickLocked(lock);
          lag_ticks_ = due > clock_ticks_ ? due - clock_ticks_ : 0;
          slept = false;
        } else {
          const std::uint64_t next = clock_ticks_ + 1;
          lock.unlock();
          clock_->sleepUntilTick(next);
          lock.lock();
          slept = true;
        }
        break;
      }
    }
  }
}

void TonePlayer::catchUpLocked(std::unique_lock<std::mutex>& lock) {
  if (mode_ != Mode::clocked) {
    return;
  }
  const std::uint64_t due = clock_->ticksDue();
  const std::uint64_t reached = due > lag_ticks_ ? due - lag_ticks_ : 0;
  while (active_ && clock_ticks_ < reached) {
    clockedTickLocked(lock);
  }
}

void TonePlayer::clockedTickLocked(std::unique_lock<std::mutex>& lock) {
  tickLocked();
  ++clock_ticks_;
  if (listener_ != nullptr) {
    const std::uint64_t tick = clock_ticks_;
    const SpeakerState state = speaker_;
    lock.unlock();
    listener_->ticked(tick, state);
    lock.lock();
  }
}

bool TonePlayer::tickLocked() {
  if (!active_) {
    return false;
  }
  ++ticks_run_;
  if (ticks_left_ > 0) {
    --ticks_left_;
  }
  if (ticks_left_ == 0) {
    if (used_ == 0) {
      stopLocked();
    } else {
      const auto byte = [this](int offset) {
        return queue_[static_cast<std::size_t>((head_ + offset) % kQueueBytes)];
      };
      const std::uint8_t kind = byte(0);
      ticks_left_ = static_cast<std::uint16_t>(byte(1) | byte(2) << 8);
      const auto divisor = static_cast<std::uint16_t>(byte(3) | byte(4) << 8);
      head_ = (head_ + kRecordBytes) % kQueueBytes;
      used_ -= kRecordBytes;
      if (kind != 0) {
        --waiting_;
      }
      speaker_ = SpeakerState{true, divisor};
    }
  }
  // Every 32nd tick would be passed on to the system's own timer routine; nothing depends on that
  // here but the phase itself, which carries over from one playback to the next.
  tick_phase_ = static_cast<std::uint8_t>(tick_phase_ - 8);
  bool released = false;
  for (const WaitFor what : {WaitFor::roomForTone, WaitFor::queueRoom, WaitFor::idle}) {
    const auto kind = static_cast<std::size_t>(what);
    if (satisfiedLocked(what)) {
      satisfied_after_tick_[kind] = ticks_run_;
      released = released || release_pending_[kind];
      release_pending_[kind] = false;
    }
  }
  return released;
}

void TonePlayer::stopLocked() {
  waiting_ = 0;
  ticks_left_ = 0;
  active_ = false;
  head_ = 0;
  used_ = 0;
  speaker_.on = false;
}

void TonePlayer::appendLocked(std::uint16_t length_ticks, std::uint16_t divisor) {
  const std::uint8_t record[kRecordBytes] = {
      kToneKind,
      static_cast<std::uint8_t>(length_ticks & 0xff),
      static_cast<std::uint8_t>(length_ticks >> 8),
      static_cast<std::uint8_t>(divisor & 0xff),
      static_cast<std::uint8_t>(divisor >> 8),
  };
  for (int i = 0; i < kRecordBytes; ++i) {
    queue_[static_cast<std::size_t>((head_ + used_ + i) % kQueueBytes)] = record[i];
  }
  used_ += kRecordBytes;
  ++waiting_;
}

}  // namespace vellora
