#pragma once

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

// Starts sounding `player`'s ticks: opens the sound device in the background (SDL2 audio;
// SDL_AUDIODRIVER picks or silences the driver as SDL users expect) and uses the silent clock
// until/unless it opens. Never fails: no device means silent play with the same timing. Stops and
// joins in the destructor.
std::unique_ptr<ToneOutput> startToneOutput(TonePlayer& player);

}  // namespace vellora
