#pragma once

#include <cstdint>
#include <vector>

#include "tones/tone_player.h"

namespace vellora {

// The console's bell as a PC sounds it on its speaker: a square wave at timer divisor 1331
// (1,193,182 / 1331, about 896 Hz) for 282 player ticks (31/64 s). Front ends with no bell of their
// own to ring (the window, the page) play these samples.
inline constexpr std::uint16_t kBellDivisor = 1331;
inline constexpr int kBellTicks = 282;

// The whole ring as mono samples at `sample_rate_hz`, made by the tones' synthesiser working in
// blocks of `block_frames`: the bell's ticks, then the synthesiser's last block and its fade, so
// that the ring can be queued at once and ends in silence.
std::vector<float> renderBell(int sample_rate_hz, int block_frames);

}  // namespace vellora
