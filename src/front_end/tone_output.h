#pragma once

#include <functional>
#include <memory>

#include "tones/tone_player.h"

namespace vellora {

// Whatever drives the tone player's ticks for the program: the sound device, or the silent clock.
class ToneOutput {
 public:
  virtual ~ToneOutput() = default;
  // Stops driving the player from now on (the device falls silent, the clock thread ends). Does not
  // wait; the destructor does.
  virtual void requestStop() = 0;
};

// Starts sounding `player`'s ticks, and stops and joins in the destructor of what it returns. Never
// fails: no sound device means silent play with the same timing. The runner supplies it.
using ToneOutputFactory = std::function<std::unique_ptr<ToneOutput>(TonePlayer& player)>;

}  // namespace vellora
