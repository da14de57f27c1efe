#pragma once

#include <functional>
#include <memory>

#include "console/tone_player.h"

namespace vellora {

// Whatever drives the tone player's ticks for the program: the sound device, or the silent clock.
class ToneOutput {
 public:
  virtual ~ToneOutput() = default;
  // Stops driving the player from now on (the device falls silent, the clock thread ends). Does not
  // wait; the destructor does.
  virtual void requestStop() = 0;
};

// A bell that sounds on a sound device of its own, for a front end with no bell to ring (the window).
// It holds the device only while it rings: the owner's wait wakes when msUntilDone() says and calls
// closeIfDone(). Used on one thread only. The executable hands one to the front end that needs it.
class BellSound {
 public:
  virtual ~BellSound() = default;
  // Sounds the console's bell, without waiting for it to play; silent without a sound device.
  virtual void ring() = 0;
  // Milliseconds until the ringing bell can be closed, or -1 while it is quiet.
  virtual int msUntilDone() const = 0;
  // Gives the device back once it has played what was queued.
  virtual void closeIfDone() = 0;
  // Gives the device back at once.
  virtual void close() = 0;
};

// Starts sounding `player`'s ticks, and stops and joins in the destructor of what it returns. Never
// fails: no sound device means silent play with the same timing. The executable supplies it.
using ToneOutputFactory = std::function<std::unique_ptr<ToneOutput>(TonePlayer& player)>;

}  // namespace vellora
