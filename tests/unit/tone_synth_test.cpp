#include "tones/tone_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include "tones/sine.h"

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

// The harmonics are built from the sine by a recurrence that multiplies its error by the square of
// the harmonic's number: a sine a few units in the last place off is what keeps them clean. (The
// library's own answer is off by as much, from the rounding of 2 pi times the cycles.)
TEST(ToneSynthSine, AgreesWithTheLibraryToAFewUnitsInTheLastPlace) {
  std::vector<double> cycles;
  constexpr int kSteps = 1024;
  for (int i = 0; i <= kSteps; ++i) {  // the entries of a cycle, and either side of them
    const double at = static_cast<double>(i) / kSteps;
    cycles.insert(cycles.end(), {at, std::nextafter(at, 0.0), std::nextafter(at, 2.0)});
  }
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> anywhere(0.0, 1.0);
  for (int i = 0; i < 100000; ++i) {
    cycles.push_back(anywhere(random));
  }
  for (const double c : cycles) {
    const double angle = 2.0 * std::numbers::pi * c;
    ASSERT_NEAR(sine::sinCycles(c), std::sin(angle), 1e-15) << "at " << c << " cycles";
    ASSERT_NEAR(sine::cosCycles(c), std::cos(angle), 1e-15) << "at " << c << " cycles";
  }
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

constexpr int kRateHz = 48000;
constexpr std::size_t kBlock = 512;  // the output lags the ticks by one of these
constexpr std::size_t kRamp = 72;    // 1.5 ms at 48 kHz

// The sample of tick `tick` of a playback that starts on the first tick run, as it is heard.
std::size_t heardAt(int tick) {
  return kBlock +
         static_cast<std::size_t>((2048ull * kRateHz * static_cast<std::uint64_t>(tick) + 1193181) / 1193182);
}

// The jingle as the game plays it (or its first `count` tones): the calls, each made as soon as it
// would return.
struct JingleScript {
  TonePlayer player;
  int count = 5;
  int next = 0;
  static constexpr int kFrequenciesHz[5] = {1000, 900, 1000, 900, 500};
  static constexpr float kDurationsTicks[5] = {5, 5, 2, 2, 5};

  explicit JingleScript(int tones = 5) : count(tones) { callWhileNoWaitIsNeeded(); }
  void callWhileNoWaitIsNeeded() {
    while (next < count && player.waitingCount() <= 1 && player.ticksLeft() <= 1) {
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
  constexpr double kSamplesPerTick = 2048.0 * kRateHz / 1193182.0;
  const auto tickSample = heardAt;
  ToneSynth synth(kRateHz, ToneSynth::kDefaultLevel, kBlock);
  JingleScript jingle;
  const std::vector<float> out = renderBlocks(synth, jingle, 60000, 512);
  EXPECT_EQ(jingle.next, 5);

  // The first tick takes tone 1, heard a block later; tick 627 finds the queue empty and fades out.
  const auto first = std::find_if(out.begin(), out.end(), [](float x) { return x != 0.0f; }) - out.begin();
  const auto last =
      std::find_if(out.rbegin(), out.rend(), [](float x) { return x != 0.0f; }).base() - out.begin() - 1;
  const std::size_t ramp = static_cast<std::size_t>(std::lround(0.0015 * kRateHz));
  EXPECT_EQ(static_cast<std::size_t>(first), tickSample(0) + 1);
  EXPECT_EQ(static_cast<std::size_t>(last), tickSample(627) + ramp - 1);

  // Nothing separates the tones: every stretch of two milliseconds is at full level.
  const std::size_t window = 96;
  for (std::size_t at = tickSample(0) + ramp; at + window <= tickSample(627); at += window / 2) {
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

// A device block's ticks run long before they are heard. A stop that no tick made the game wait for
// silences all of them that are still to be heard, from the start of the block being sounded, with a
// fade; what was heard before plays on in full. A stop may come between two blocks, or while the
// ticks of one run (after some of them).
TEST(ToneSynthStop, AStopWithNoWaitReleasedSilencesFromTheBlockNotYetHeard) {
  struct StoppingPlayer {
    TonePlayer player;
    int stop_after_ticks = -1;  // counts down; stops when it reaches 0
    TickReport tickAndReport() {
      const TickReport report = player.tickAndReport();
      if (stop_after_ticks > 0 && --stop_after_ticks == 0) {
        player.stopAllTones();
      }
      return report;
    }
    SpeakerState tick() { return tickAndReport().speaker; }
    std::uint64_t stopCount() { return player.stopCount(); }
  };
  struct Case {
    int stop_after_ticks;  // of block 3; 0: before its ticks run
    std::size_t cut;
  };
  // Block b's ticks are heard while block b + 1 is rendered.
  const Case cases[] = {{0, 3 * kBlock}, {1, 4 * kBlock}, {3, 4 * kBlock}, {6, 4 * kBlock}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stopped after tick " << c.stop_after_ticks);
    ToneSynth synth(kRateHz, ToneSynth::kDefaultLevel, kBlock);
    StoppingPlayer source;
    source.player.playTone(1000, 10);
    std::vector<float> out(8 * kBlock);
    for (std::size_t b = 0; b < 8; ++b) {
      if (b == 3) {
        if (c.stop_after_ticks == 0) {
          source.player.stopAllTones();
        }
        source.stop_after_ticks = c.stop_after_ticks;
      }
      synth.render(std::span<float>(out).subspan(b * kBlock, kBlock), source);
    }
    const auto at = [&](std::size_t i) { return out.begin() + static_cast<std::ptrdiff_t>(i); };
    EXPECT_GT(*std::max_element(at(c.cut - 40), at(c.cut)), 0.1f);
    EXPECT_NE(out[c.cut + kRamp / 2], 0.0f);  // faded, not cut
    EXPECT_TRUE(std::all_of(at(c.cut + kRamp), out.end(), [](float x) { return x == 0.0f; }));
  }
}

// Lets the rendering go on only once the game's side has got to its next step after a wait was
// released, as it does in the ~10.7 ms between two device callbacks.
struct GamePace {
  std::mutex mutex;
  std::condition_variable moved;
  int steps = 0;  // waits begun, and the end
  void step() {
    {
      const std::lock_guard lock(mutex);
      ++steps;
    }
    moved.notify_all();
  }
  bool waitPast(int count) {
    std::unique_lock lock(mutex);
    return moved.wait_for(lock, std::chrono::seconds(20), [&] { return steps > count; });
  }
};

struct CountingDevice {
  TonePlayer& player;
  int releases = 0;
  TickReport tickAndReport() {
    const TickReport report = player.tickAndReport();
    releases += report.released_wait ? 1 : 0;
    return report;
  }
  SpeakerState tick() { return tickAndReport().speaker; }
  std::uint64_t stopCount() { return player.stopCount(); }
};

// The closing screen: the game's thread plays the jingle and stops the tones as soon as the fifth
// call returns, on tone 3's last tick, while this thread renders device blocks, which run that tick
// and the start of tone 4 long before the game can act. Not a sample of tone 4 may be heard, however
// the threads interleave: the output is exactly that of tones 1 to 3 played on their own.
TEST(ToneSynthStop, ThePauseAfterTheJingleLetsOnlyTonesOneToThreeBeHeard) {
  const std::size_t total = 80 * kBlock;
  std::vector<float> expected;
  {
    ToneSynth synth(kRateHz, ToneSynth::kDefaultLevel, kBlock);
    JingleScript three(3);
    expected = renderBlocks(synth, three, total, kBlock);
  }
  // Tone 3 ends on tick 396: heard to there, then its fade, then nothing.
  ASSERT_GT(std::fabs(expected[heardAt(396) - 1]) + std::fabs(expected[heardAt(396) - 2]), 0.01f);
  ASSERT_TRUE(std::all_of(expected.begin() + static_cast<std::ptrdiff_t>(heardAt(396) + kRamp),
                          expected.end(), [](float x) { return x == 0.0f; }));

  for (int run = 0; run < 50; ++run) {
    SCOPED_TRACE(testing::Message() << "run " << run);
    TonePlayer player;
    GamePace pace;
    player.setBeforeWait([&] { pace.step(); });
    std::thread game([&] {
      for (int k = 0; k < 5; ++k) {
        player.playTone(JingleScript::kFrequenciesHz[k], JingleScript::kDurationsTicks[k]);
      }
      player.stopAllTones();
      pace.step();
    });
    ToneSynth synth(kRateHz, ToneSynth::kDefaultLevel, kBlock);
    CountingDevice device{player};
    std::vector<float> out(total);
    bool paced = true;
    for (std::size_t at = 0; at < total && paced; at += kBlock) {
      paced = pace.waitPast(device.releases);
      synth.render(std::span<float>(out).subspan(at, kBlock), device);
    }
    game.join();
    ASSERT_TRUE(paced);
    EXPECT_EQ(device.releases, 3);
    const auto differs = std::mismatch(out.begin(), out.end(), expected.begin()).first - out.begin();
    ASSERT_EQ(static_cast<std::size_t>(differs), total) << "first differs at sample " << differs;
  }
}

}  // namespace
}  // namespace vellora
