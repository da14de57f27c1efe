#include "console/tone_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vellora {
namespace {

// A speaker held in one state, counting the ticks it is asked for.
struct HeldSpeaker {
  SpeakerState state{};
  std::uint64_t ticks = 0;
  SpeakerState tick() {
    ++ticks;
    return state;
  }
  SpeakerState speaker() { return state; }
};

std::vector<float> renderBlocks(ToneSynth& synth, auto& source, std::size_t samples, std::size_t block) {
  std::vector<float> out(samples);
  for (std::size_t at = 0; at < samples; at += block) {
    synth.render(std::span<float>(out).subspan(at, std::min(block, samples - at)), source);
  }
  return out;
}

TEST(ToneSynthTiming, TicksFallOnTheExactSampleWithoutDrift) {
  struct Case {
    int rate_hz;
    std::size_t block;
  };
  const Case cases[] = {{48000, 512}, {44100, 441}, {96000, 1000}, {22050, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate_hz << " Hz in blocks of " << c.block);
    ToneSynth synth(c.rate_hz);
    HeldSpeaker speaker;
    std::vector<float> block(c.block);
    // Tick k falls on sample ceil(k * 2048 * rate / 1193182), the first on sample 0: after n samples,
    // floor((n - 1) * 1193182 / (2048 * rate)) + 1 ticks have run. Ten minutes of output, about a game.
    const std::uint64_t total = static_cast<std::uint64_t>(c.rate_hz) * 600 / (c.block == 1 ? 20 : 1);
    std::uint64_t rendered = 0;
    while (rendered < total) {
      synth.render(block, speaker);
      rendered += c.block;
      const std::uint64_t expected =
          (rendered - 1) * 1193182 / (2048ull * static_cast<std::uint64_t>(c.rate_hz)) + 1;
      ASSERT_EQ(speaker.ticks, expected) << "after " << rendered << " samples";
    }
  }
}

TEST(ToneSynthLevel, ModerateSquareWaveAndSilenceAboveHearing) {
  struct Case {
    std::uint16_t divisor;
    bool audible;
  };
  const Case cases[] = {{1193, true}, {11931, true}, {32248, true}, {36, false}, {18, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "divisor " << c.divisor);
    ToneSynth synth(48000);
    HeldSpeaker speaker{{true, c.divisor}};
    const std::vector<float> out = renderBlocks(synth, speaker, 48000, 512);
    double power = 0;
    float peak = 0;
    for (std::size_t i = 4800; i < out.size(); ++i) {  // after the fade-in
      power += double{out[i]} * out[i];
      peak = std::max(peak, std::fabs(out[i]));
    }
    const double rms = std::sqrt(power / static_cast<double>(out.size() - 4800));
    if (c.audible) {
      EXPECT_GT(rms, 0.9 * ToneSynth::kDefaultLevel);
      EXPECT_LT(rms, 1.01 * ToneSynth::kDefaultLevel);
      EXPECT_LT(peak, 1.2f * ToneSynth::kDefaultLevel);
    } else {
      EXPECT_EQ(peak, 0.0f);
    }
  }
}

// The jingle as the game plays it: five calls, each made as soon as it would return.
struct JingleScript {
  TonePlayer player;
  int next = 0;
  static constexpr int kFrequenciesHz[5] = {1000, 900, 1000, 900, 500};
  static constexpr float kDurationsTicks[5] = {5, 5, 2, 2, 5};

  JingleScript() { callWhileNoWaitIsNeeded(); }
  void callWhileNoWaitIsNeeded() {
    while (next < 5 && player.waitingCount() <= 1 && player.ticksLeft() <= 1) {
      player.playTone(kFrequenciesHz[next], kDurationsTicks[next]);
      ++next;
    }
  }
  SpeakerState tick() {
    const SpeakerState state = player.tick();
    callWhileNoWaitIsNeeded();
    return state;
  }
  SpeakerState speaker() { return player.speaker(); }
};

TEST(ToneSynthJingle, FiveTonesOfTheRightPitchAndLengthWithNoGap) {
  constexpr int kRateHz = 48000;
  constexpr double kSamplesPerTick = 2048.0 * kRateHz / 1193182.0;
  const auto tickSample = [](int tick) {
    return static_cast<std::size_t>((2048ull * kRateHz * static_cast<std::uint64_t>(tick) + 1193181) /
                                    1193182);
  };
  ToneSynth synth(kRateHz);
  JingleScript jingle;
  const std::vector<float> out = renderBlocks(synth, jingle, 60000, 512);
  EXPECT_EQ(jingle.next, 5);

  // The first tick takes tone 1 at sample 0; tick 627 finds the queue empty and fades out.
  const auto first = std::find_if(out.begin(), out.end(), [](float x) { return x != 0.0f; }) - out.begin();
  const auto last =
      std::find_if(out.rbegin(), out.rend(), [](float x) { return x != 0.0f; }).base() - out.begin() - 1;
  const std::size_t ramp = static_cast<std::size_t>(std::lround(0.0015 * kRateHz));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(static_cast<std::size_t>(last), tickSample(627) + ramp - 1);

  // Nothing separates the tones: every stretch of two milliseconds is at full level.
  const std::size_t window = 96;
  for (std::size_t at = ramp; at + window <= tickSample(627); at += window / 2) {
    double power = 0;
    for (std::size_t i = at; i < at + window; ++i) {
      power += double{out[i]} * out[i];
    }
    ASSERT_GT(std::sqrt(power / window), 0.5 * ToneSynth::kDefaultLevel) << "at sample " << at;
  }

  // Each tone's pitch and extent from the zero crossings: runs of half periods of one length.
  std::vector<double> crossings;
  for (std::size_t i = 1; i < static_cast<std::size_t>(last); ++i) {
    if ((out[i - 1] < 0.0f) != (out[i] < 0.0f)) {
      crossings.push_back(static_cast<double>(i - 1) + out[i - 1] / (out[i - 1] - out[i]));
    }
  }
  struct Tone {
    double frequency_hz;
    int ticks;
  };
  const Tone tones[] = {{1193182.0 / 1193, 165},
                        {1193182.0 / 1325, 165},
                        {1193182.0 / 1193, 66},
                        {1193182.0 / 1325, 66},
                        {1193182.0 / 2386, 165}};
  struct Run {
    double start;
    double end;
    std::vector<double> half_periods;
  };
  std::vector<Run> runs;
  for (std::size_t i = 1; i < crossings.size(); ++i) {
    const double half = crossings[i] - crossings[i - 1];
    if (runs.empty() || std::fabs(half / runs.back().half_periods.back() - 1.0) > 0.04) {
      runs.push_back({crossings[i - 1], crossings[i], {}});
    }
    runs.back().half_periods.push_back(half);
    runs.back().end = crossings[i];
  }
  // Crossfades may leave a stray half period or two between the tones.
  std::erase_if(runs, [](const Run& run) { return run.half_periods.size() < 4; });
  ASSERT_EQ(runs.size(), 5u);
  int start_tick = 0;
  for (std::size_t k = 0; k < 5; ++k) {
    SCOPED_TRACE(testing::Message() << "tone " << k + 1);
    std::vector<double> halves = runs[k].half_periods;
    std::nth_element(halves.begin(), halves.begin() + halves.size() / 2, halves.end());
    const double frequency_hz = kRateHz / (2.0 * halves[halves.size() / 2]);
    EXPECT_NEAR(frequency_hz, tones[k].frequency_hz, 0.002 * tones[k].frequency_hz);
    // The run spans the tone's samples to within a period and the crossfade at either end; the exact
    // sample of every tick is pinned down by the timing test.
    const double slack = kRateHz / tones[k].frequency_hz + static_cast<double>(ramp);
    EXPECT_NEAR(runs[k].start, static_cast<double>(tickSample(start_tick)), slack);
    start_tick += tones[k].ticks;
    EXPECT_NEAR(runs[k].end, static_cast<double>(tickSample(start_tick)), slack);
    EXPECT_NEAR(runs[k].end - runs[k].start, tones[k].ticks * kSamplesPerTick, 2 * slack);
  }
}

TEST(ToneSynthStop, AStopBetweenTicksFadesOutAtTheNextBlock) {
  ToneSynth synth(48000);
  TonePlayer player;
  player.playTone(100, 10);
  std::vector<float> block(512);
  synth.render(block, player);
  ASSERT_GT(*std::max_element(block.begin(), block.end()), 0.1f);
  player.stopAllTones();
  synth.render(block, player);
  const std::size_t ramp = 72;
  EXPECT_TRUE(std::all_of(block.begin() + ramp, block.end(), [](float x) { return x == 0.0f; }));
  EXPECT_NE(block[ramp / 2], 0.0f);  // faded, not cut
}

// The pause's stop usually comes while the device's block is being rendered, between two of its
// ticks: it is taken up on the next tick, not only at the next block, so at most one tick of sound
// follows it.
TEST(ToneSynthStop, AStopDuringABlockFadesOutFromTheNextTick) {
  struct StoppingPlayer {
    TonePlayer player;
    int stop_after_ticks = 0;
    int ticks = 0;
    SpeakerState tick() {
      const SpeakerState state = player.tick();
      if (++ticks == stop_after_ticks) {
        player.stopAllTones();
      }
      return state;
    }
    SpeakerState speaker() { return player.speaker(); }
  };
  constexpr int kRateHz = 48000;
  const auto tickSample = [](int tick) {
    return static_cast<std::size_t>((2048ull * kRateHz * static_cast<std::uint64_t>(tick) + 1193181) /
                                    1193182);
  };
  const std::size_t ramp = 72;
  for (const int stop_after_ticks : {3, 10, 20}) {
    SCOPED_TRACE(testing::Message() << "stopped after tick " << stop_after_ticks);
    ToneSynth synth(kRateHz);
    StoppingPlayer source;
    source.stop_after_ticks = stop_after_ticks;
    source.player.playTone(1000, 10);
    std::vector<float> block(2048);
    synth.render(block, source);
    // Tick k + 1 falls on sample tickSample(k); the first one to see the stop fades out.
    const std::size_t cut = tickSample(stop_after_ticks);
    EXPECT_GT(*std::max_element(block.begin() + static_cast<std::ptrdiff_t>(cut) - 40,
                                block.begin() + static_cast<std::ptrdiff_t>(cut)),
              0.1f);
    EXPECT_TRUE(std::all_of(block.begin() + static_cast<std::ptrdiff_t>(cut + ramp), block.end(),
                            [](float x) { return x == 0.0f; }));
  }
}

}  // namespace
}  // namespace vellora
