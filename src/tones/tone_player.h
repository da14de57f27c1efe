#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "core/real.h"
#include "core/source_location.h"

namespace vellora {

class TickClock;
class TickListener;

// What the speaker does after a player tick.
struct SpeakerState {
  bool on = false;
  std::uint16_t divisor = 0;  // the timer divisor: the tone sounds at kTimerHz / divisor
  friend bool operator==(const SpeakerState&, const SpeakerState&) = default;
};

// One player tick as a sound device needs to know it: the speaker afterwards, whether the tick let a
// blocked call of the game's side go on, and how many times the tones had been stopped before it.
struct TickReport {
  SpeakerState speaker{};
  bool released_wait = false;
  std::uint64_t stops = 0;
};

// The background tone player: a ring of 5-byte tone records, driven by player ticks of 2048 timer
// counts (about 1.7164 ms). The game's side (playTone, beep, stopAllTones) and the driver's side
// (the ticks) share the fields under one lock. One model with two drives, which differ only in how
// the game's side waits: on the background drive other threads run the ticks and the waits block on
// a condition variable that the ticks signal; on the clocked drive the game's one thread runs the
// ticks itself as a clock makes them due, and sleeps on that clock in between, never on the
// condition variable.
class TonePlayer {
 public:
  static constexpr double kTimerHz = 1193182.0;
  static constexpr int kTimerCountsPerTick = 2048;
  static constexpr int kQueueBytes = 192;
  static constexpr int kRecordBytes = 5;
  static constexpr int kMaxBytesBeforeAppend = 187;

  // `background`: something else (an audio callback or a clock thread) calls tick().
  // `manual`: nothing does; a wait runs the ticks itself, one after another, until it is over.
  // Tests use `manual` to see on which tick a call returns, with no clock and no sleeping.
  enum class Drive { background, manual };

  explicit TonePlayer(Drive drive = Drive::background);
  // The clocked drive, for a program with one thread: the game's side runs the ticks that `clock`
  // says are due whenever it calls in, and while it waits it runs them as they fall due, sleeping
  // on `clock` in between. `listener`, if given, hears every tick run and every stop.
  explicit TonePlayer(TickClock& clock, TickListener* listener = nullptr);

  // Queues a tone of `duration_ticks` system clock ticks; waits first until at most one tone is
  // waiting and the sounding one is in its last tick. Raises "Illegal function call" on bad
  // arguments.
  void playTone(int frequency_hz, Real duration_ticks,
                std::source_location where = std::source_location::current());
  // Waits until nothing is queued or sounding, then sounds the console's bell.
  void beep();
  // Silences the speaker and drops every queued tone at once.
  void stopAllTones();

  // Called just before the game's side blocks (to hand the screen to the display first).
  void setBeforeWait(std::function<void()> hook);
  // Sounds the console's bell.
  void setBell(std::function<void()> hook);

  // The driver's side of the background drive (and a test's on the manual one): runs one player
  // tick if the player is active and returns the speaker's state after it. Cheap, never blocks
  // beyond the shared lock. The clocked drive runs its own ticks.
  SpeakerState tick();
  // The same tick, with what a device that sounds the ticks later needs in order to place a stop
  // made meanwhile: see TickReport.
  TickReport tickAndReport();
  // How often stopAllTones has been called since construction.
  std::uint64_t stopCount() const;
  SpeakerState speaker() const;
  bool active() const;
  // For the background drive's threads. Blocks a driver thread until the player is active; false once a stop
  // was requested, or once `give_up` holds. Whoever makes `give_up` hold calls wakeDrivers() afterwards.
  bool waitUntilActive(const std::function<bool()>& give_up = {});
  // Blocks a driver thread until the player has been idle for `quiet` without a break (a sound
  // device can then rest); false once a stop is requested, or once `give_up` holds.
  bool waitUntilIdleFor(std::chrono::milliseconds quiet, const std::function<bool()>& give_up = {});
  // Wakes the driver threads' waits so that they look at their `give_up` again.
  void wakeDrivers();
  // Wakes every wait; the game's side then throws StopRequest(signal_number).
  void requestStop(int signal_number);

  // The clocked drive's side for the times the game waits elsewhere (a front end waiting for a key
  // on the same thread): runs every tick that is due by the clock. Nothing else runs them between
  // the game's calls.
  void runDueTicks();
  // The clocked drive: after runDueTicks, the tick (in the clock's count) that falls due next while
  // a tone is sounding or queued, so that a front end knows how long it may sleep; nothing while
  // the player is idle, as then no tick falls due until a tone is queued.
  std::optional<std::uint64_t> nextTickDue() const;

  // Observers for tests.
  int waitingCount() const;
  int ticksLeft() const;
  int queueBytesUsed() const;
  int tickPhase() const;
  std::uint64_t ticksRun() const;  // player ticks run since construction

 private:
  enum class Mode { background, manual, clocked };
  // What a blocked call of the game's side is waiting for.
  enum class WaitFor { roomForTone, queueRoom, idle };
  static constexpr int kWaitKinds = 3;

  bool satisfiedLocked(WaitFor what) const;
  // Blocks (or, on the manual and clocked drives, runs ticks) until `what` holds. Hands the screen over
  // first, and only when a wait is needed at all.
  void waitFor(std::unique_lock<std::mutex>& lock, WaitFor what);
  // Clocked drive: runs the ticks the game's side has reached by the clock. Does nothing on the
  // other drives.
  void catchUpLocked(std::unique_lock<std::mutex>& lock);
  // Clocked drive: one tick, told to the listener with the lock let go meanwhile.
  void clockedTickLocked(std::unique_lock<std::mutex>& lock);
  // Returns whether the tick let a blocked call go on.
  bool tickLocked();
  void stopLocked();
  void appendLocked(std::uint16_t length_ticks, std::uint16_t divisor);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Mode mode_;
  std::array<std::uint8_t, kQueueBytes> queue_{};
  int head_ = 0;  // index of the oldest record's first byte
  int used_ = 0;  // bytes in use
  std::uint16_t waiting_ = 0;
  std::uint16_t ticks_left_ = 0;
  bool active_ = false;
  std::uint8_t tick_phase_ = 8;
  SpeakerState speaker_{};
  std::uint64_t ticks_run_ = 0;
  std::uint64_t starts_ = 0;  // how often the player went from idle to active
  // For each kind of wait, the last tick after which it was satisfied. A driver may run several
  // ticks in a row (an audio callback fills a whole buffer at once), and a condition that held after
  // one of them must still end the wait even if the next one undid it.
  std::array<std::uint64_t, kWaitKinds> satisfied_after_tick_{};
  // For each kind of wait, whether a call is blocked on it and no tick has satisfied it yet.
  std::array<bool, kWaitKinds> release_pending_{};
  std::uint64_t stops_ = 0;  // calls of stopAllTones
  bool stop_requested_ = false;
  int stop_signal_ = 0;
  std::function<void()> before_wait_;
  std::function<void()> bell_;
  // The clocked drive's time.
  TickClock* clock_ = nullptr;
  TickListener* listener_ = nullptr;
  std::uint64_t clock_ticks_ = 0;  // ticks run since the clock's last start
  // How far the game's side trails the clock: when a wait's sleep wakes late, the ticks that fell
  // due meanwhile are run only up to the one that lets the game go on, and the game takes its next
  // step as if it had been let go on time. Its catch-ups trail the clock by as much, so that a stop
  // straight after the wait still lands right after that tick. Any wait, or the front end's
  // runDueTicks, runs the ticks by the clock again.
  std::uint64_t lag_ticks_ = 0;
};

}  // namespace vellora
