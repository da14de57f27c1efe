#include "tones/bell_tone.h"

#include <cmath>
#include <span>

#include "tones/tone_synth.h"

namespace vellora {

namespace {

// After the last tick: silent ticks enough for the synthesiser's fade-out.
constexpr int kClosingTicks = 4;

// The speaker through a ring: on at the bell's divisor for its ticks, then off.
struct BellSpeaker {
  int ticks_left = kBellTicks;
  SpeakerState tick() {
    if (ticks_left <= 0) {
      return {};
    }
    --ticks_left;
    return {true, kBellDivisor};
  }
};

}  // namespace

std::vector<float> renderBell(int sample_rate_hz, int block_frames) {
  ToneSynth synth(sample_rate_hz, ToneSynth::kDefaultLevel, block_frames);
  BellSpeaker speaker;
  const double tick_samples = TonePlayer::kTimerCountsPerTick / ToneSynth::kTimerHz * sample_rate_hz;
  // The synthesiser sounds the ticks one block late.
  const auto frames = static_cast<std::size_t>(std::ceil((kBellTicks + kClosingTicks) * tick_samples)) +
                      static_cast<std::size_t>(block_frames);
  std::vector<float> samples(frames);
  synth.render(std::span<float>(samples), speaker);
  return samples;
}

}  // namespace vellora
