#include "sound/tone_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tones/tone_player.h"
#include "tones/tone_synth.h"

namespace vellora::sound {
namespace {

// The speaker on at a divisor (or off, with divisor 0) for a number of player ticks.
struct Stretch {
  std::uint16_t divisor = 0;
  int ticks = 0;
};

// A speaker that follows the stretches, then stays off.
struct ScriptedSpeaker {
  std::vector<Stretch> stretches;
  std::size_t index = 0;
  int done = 0;
  SpeakerState tick() {
    while (index < stretches.size() && done == stretches[index].ticks) {
      ++index;
      done = 0;
    }
    if (index == stretches.size()) {
      return {};
    }
    ++done;
    const std::uint16_t divisor = stretches[index].divisor;
    return {divisor != 0, divisor};
  }
};

// The stretches as the sound device renders them: a quarter of a second of silence around them.
std::vector<float> render(std::vector<Stretch> stretches, int rate_hz) {
  stretches.insert(stretches.begin(), Stretch{0, 150});
  stretches.push_back(Stretch{0, 150});
  int ticks = 0;
  for (const Stretch& s : stretches) {
    ticks += s.ticks;
  }
  ToneSynth synth(rate_hz);
  ScriptedSpeaker speaker{stretches};
  std::vector<float> samples(static_cast<std::size_t>(ticks * kTickSeconds * rate_hz));
  synth.render(samples, speaker);
  return samples;
}

// The jingle as the tone player sounds it: divisors 1193, 1325 and 2386.
std::vector<Stretch> jingle() {
  return {{1193, 165}, {1325, 165}, {1193, 66}, {1325, 66}, {2386, 165}};
}

TEST(ToneAnalysis, FindsTheJingleToneForTone) {
  for (const int rate_hz : {48000, 44100}) {
    SCOPED_TRACE(rate_hz);
    const auto tones = findTones(render(jingle(), rate_hz), rate_hz);
    EXPECT_EQ(compareTones(tones, kJingle), std::vector<std::string>{}) << describeTones(tones);
    ASSERT_EQ(tones.size(), 5u);
    // Where the jingle starts: after the silence before it, and the block the synthesiser lags by.
    EXPECT_NEAR(tones[0].start_s, 150 * kTickSeconds + ToneSynth::kDefaultBlockFrames / double(rate_hz),
                0.002);
  }
}

TEST(ToneAnalysis, TellsWhatIsNotTheJingle) {
  struct Case {
    const char* what;
    std::vector<Stretch> stretches;
    std::string difference;  // a part of the line that tells it
  };
  std::vector<Case> cases;
  {
    auto s = jingle();
    s.insert(s.begin() + 2, Stretch{0, 10});
    cases.push_back({"a gap between two tones", s, "ms of silence before tone 3"});
  }
  {
    auto s = jingle();
    s[2].ticks = 72;
    cases.push_back({"a tone too long", s, "tone 3 lasts 7"});
  }
  {
    auto s = jingle();
    s[4].divisor = 2983;  // 400 Hz
    cases.push_back({"a tone at another pitch", s, "tone 5 sounds at 400."});
  }
  {
    auto s = jingle();
    s.pop_back();
    cases.push_back({"a tone missing", s, "4 tones instead of 5"});
  }
  {
    auto s = jingle();
    s[1].divisor = 1193;  // the first three tones at one pitch
    cases.push_back({"three tones run into one", s, "3 tones instead of 5"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto tones = findTones(render(c.stretches, 48000), 48000);
    const auto differences = compareTones(tones, kJingle);
    const bool told = std::any_of(differences.begin(), differences.end(), [&](const std::string& line) {
      return line.find(c.difference) != std::string::npos;
    });
    EXPECT_TRUE(told) << describeTones(tones)
                      << (differences.empty() ? "no differences" : differences.front());
  }
}

TEST(ToneAnalysis, SilenceAndRawSamples) {
  EXPECT_TRUE(findTones(std::vector<float>(48000, 0.0f), 48000).empty());
  // Little-endian 16-bit: 0x0000, 0x7FFF, 0x8000, 0xFFFF.
  const std::string bytes("\x00\x00\xFF\x7F\x00\x80\xFF\xFF", 8);
  const auto samples = samplesFromS16le(bytes);
  ASSERT_EQ(samples.size(), 4u);
  EXPECT_EQ(samples[0], 0.0f);
  EXPECT_NEAR(samples[1], 1.0f, 1e-4);
  EXPECT_EQ(samples[2], -1.0f);
  EXPECT_NEAR(samples[3], 0.0f, 1e-4);
}

}  // namespace
}  // namespace vellora::sound
