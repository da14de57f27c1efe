#pragma once

#include <memory>

#include "front_end/tone_output.h"
#include "tones/tone_player.h"

namespace vellora::sdl_audio {

// Starts sounding `player`'s ticks: opens the sound device in the background (SDL2 audio;
// SDL_AUDIODRIVER picks or silences the driver as SDL users expect) and uses the silent clock
// until/unless it opens. Never fails: no device means silent play with the same timing. Stops and
// joins in the destructor.
std::unique_ptr<ToneOutput> startSdlToneOutput(TonePlayer& player);

}  // namespace vellora::sdl_audio
