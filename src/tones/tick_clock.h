#pragma once

#include <cstdint>

#include "tones/tone_player.h"

namespace vellora {

// The time of the single-threaded drive, counted in player ticks of 2048 timer counts (about
// 1.7164 ms). The player starts it whenever a playback begins, asks it which ticks are due and, when
// the game's side has to wait for one, sleeps on it. Tests give it a virtual clock that never sleeps.
class TickClock {
 public:
  virtual ~TickClock() = default;
  // Starts counting from now: tick n is due n tick periods later.
  virtual void start() = 0;
  // How many ticks are due since the last start().
  virtual std::uint64_t ticksDue() = 0;
  // Returns once tick `tick` is due (at once if it is). The thread's only way of letting time pass
  // while the game's side waits: in a browser it yields to the page.
  virtual void sleepUntilTick(std::uint64_t tick) = 0;
};

// What sounds the ticks of the single-threaded drive. Tick numbers are the clock's since its last
// start(), so tick n sounds from n tick periods after that start on: a listener that knows when it
// was can place every change on an audio clock of its own, however late the tick was run. Called on
// the game's thread, with the player's lock not held.
class TickListener {
 public:
  virtual ~TickListener() = default;
  // Tick `tick` has run; the speaker is in `state` from its time until the next tick's.
  virtual void ticked(std::uint64_t tick, SpeakerState state) = 0;
  // The game silenced the tones after tick `after_tick` had run and before the next one: the
  // speaker is off from then on, that is from tick after_tick + 1's time at the latest. Only a stop
  // that cut off a playback is reported.
  virtual void stopped(std::uint64_t after_tick) = 0;
};

}  // namespace vellora
