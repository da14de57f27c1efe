#pragma once

#include <chrono>
#include <stop_token>

#include "tones/tone_player.h"

namespace vellora {

// The background drive's waits for the threads that drive the ticks (the silent clock, the sound
// device's opener), each of which can be told to give up through its stop token.

// Blocks until `player` is active; false once the game asked to stop or `stop` is requested.
bool waitUntilActive(TonePlayer& player, std::stop_token stop);
// Blocks until `player` has been idle for `quiet` without a break; false once the game asked to
// stop or `stop` is requested.
bool waitUntilIdleFor(TonePlayer& player, std::chrono::milliseconds quiet, std::stop_token stop);

}  // namespace vellora
