#include "tones/bell_tone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tones/tone_synth.h"

namespace vellora {
namespace {

// Every sound output renders the ring whole and queues it: it must hold the bell's 282 ticks at
// the synthesiser's lag, its fade, and end in silence, whatever the output's rate and block.
TEST(BellTone, TheWholeRingAtEveryOutputsRateAndBlock) {
  struct Case {
    int rate_hz;
    int block_frames;
  };
  const Case cases[] = {{48000, 256}, {48000, 32}, {44100, 512}, {22050, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate_hz << " Hz in blocks of " << c.block_frames);
    const std::vector<float> samples = renderBell(c.rate_hz, c.block_frames);
    const auto loud = [](float sample) { return std::fabs(sample) > 1e-6f; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud);
    ASSERT_NE(first, samples.end());
    const double tick_samples = TonePlayer::kTimerCountsPerTick / TonePlayer::kTimerHz * c.rate_hz;
    const double ramp_samples = 0.0015 * c.rate_hz;
    // The first tick at the synthesiser's lag of one block (its fade-in starts from zero).
    EXPECT_NEAR(first - samples.begin(), c.block_frames, 1);
    // Sounding from the first tick to the last, and fading out after it.
    const auto sounding = static_cast<double>(samples.rend() - last - (first - samples.begin()));
    EXPECT_NEAR(sounding, kBellTicks * tick_samples + ramp_samples, tick_samples);
    EXPECT_GE(last - samples.rbegin(), static_cast<std::ptrdiff_t>(tick_samples)) << "the fade is cut short";

    // The pitch: one rising zero crossing per cycle of 1,193,182 / 1331 Hz while it sounds.
    int rising = 0;
    for (auto at = first + 1; at != last.base(); ++at) {
      rising += (*(at - 1) < 0.0f && *at >= 0.0f) ? 1 : 0;
    }
    EXPECT_NEAR(rising, sounding / c.rate_hz * TonePlayer::kTimerHz / kBellDivisor, 2);
  }
}

}  // namespace
}  // namespace vellora
