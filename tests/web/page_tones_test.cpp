#include "web/page_tones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "tones/tone_player.h"

namespace vellora::web {
namespace {

// The page's clock, moved on only by the waits; a wait for longer than `slow_by_ms` wakes that
// much late, as a busy page does.
class VirtualTime final : public PageTime {
 public:
  double nowMs() override { return now_ms; }
  void wait(double timeout_ms) override {
    ++waits;
    ASSERT_GE(timeout_ms, 0) << "a wait with no end while tones sound";
    now_ms += timeout_ms + late_by_ms;
  }

  double now_ms = 1000.0;
  double late_by_ms = 0.0;
  int waits = 0;
};

class RecordedSound final : public SoundOutput {
 public:
  int sampleRateHz() override { return rate_hz; }
  void play(std::span<const float> chunk, bool starts, SoundStream stream) override {
    if (stream == SoundStream::bell) {
      bells.emplace_back(chunk.begin(), chunk.end());
      return;
    }
    if (starts) {
      playback_starts.push_back(samples.size());
    }
    samples.insert(samples.end(), chunk.begin(), chunk.end());
  }

  int rate_hz = 48000;
  std::vector<float> samples;
  std::vector<std::size_t> playback_starts;
  std::vector<std::vector<float>> bells;
};

// The loudness of `frequency_hz` over a window of 10 ms centred on every sample: deaf to the other
// tones of the jingle, whose differences from it are whole numbers of cycles in 10 ms.
std::vector<double> loudness(const std::vector<float>& samples, double frequency_hz, int rate_hz) {
  const auto window = static_cast<std::size_t>(rate_hz / 100);
  std::vector<double> in_phase(samples.size() + 1);
  std::vector<double> quadrature(samples.size() + 1);
  for (std::size_t n = 0; n < samples.size(); ++n) {
    const double angle = 2.0 * std::numbers::pi * frequency_hz * static_cast<double>(n) / rate_hz;
    in_phase[n + 1] = in_phase[n] + samples[n] * std::cos(angle);
    quadrature[n + 1] = quadrature[n] + samples[n] * std::sin(angle);
  }
  std::vector<double> out(samples.size(), 0.0);
  for (std::size_t centre = window / 2; centre + window / 2 <= samples.size(); ++centre) {
    const std::size_t from = centre - window / 2;
    const double i = in_phase[from + window] - in_phase[from];
    const double q = quadrature[from + window] - quadrature[from];
    out[centre] = 2.0 * std::hypot(i, q) / static_cast<double>(window);
  }
  return out;
}

// The edges of tones that follow one another, one frequency after another, in milliseconds of the
// output: where the first rises through half its loudness, where each next one becomes the louder,
// and where the last falls through half its loudness. The window hears a little of the next tone
// near an edge, which puts the edges up to a millisecond off; the browser test places them exactly.
std::vector<double> edgesOf(const std::vector<float>& output, const std::vector<double>& frequencies_hz,
                            int rate_hz) {
  // Silence around the output, so that the window also hears its first and last moments.
  const auto pad = static_cast<std::size_t>(rate_hz / 50);
  std::vector<float> samples(pad, 0.0f);
  samples.insert(samples.end(), output.begin(), output.end());
  samples.insert(samples.end(), pad, 0.0f);
  std::vector<std::vector<double>> levels;
  for (const double f : frequencies_hz) {
    levels.push_back(loudness(samples, f, rate_hz));
  }
  const auto ms = [&](std::size_t n) {
    return (static_cast<double>(n) - 0.5 - static_cast<double>(pad)) * 1000.0 / rate_hz;
  };
  std::vector<double> edges;
  const std::vector<double>& first = levels.front();
  const double first_half = *std::max_element(first.begin(), first.end()) / 2;
  std::size_t n = 1;
  while (n < first.size() && !(first[n - 1] < first_half && first[n] >= first_half)) {
    ++n;
  }
  edges.push_back(ms(n));
  for (std::size_t k = 0; k + 1 < levels.size(); ++k) {
    n += static_cast<std::size_t>(rate_hz / 100);  // from well inside the tone
    while (n < first.size() &&
           !(levels[k][n - 1] > levels[k + 1][n - 1] && levels[k][n] <= levels[k + 1][n])) {
      ++n;
    }
    edges.push_back(ms(n));
  }
  const std::vector<double>& last = levels.back();
  const double last_half = *std::max_element(last.begin(), last.end()) / 2;
  while (n < last.size() && !(last[n - 1] >= last_half && last[n] < last_half)) {
    ++n;
  }
  edges.push_back(ms(n));
  return edges;
}

struct Jingle {
  VirtualTime time;
  RecordedSound sound;
  PageTones tones{time, sound};
  TonePlayer player{tones, &tones};

  void play() {
    player.playTone(1000, 5);
    player.playTone(900, 5);
    player.playTone(1000, 2);
    player.playTone(900, 2);
    player.playTone(500, 5);
    player.beep();  // returns once the last tone has ended
  }
};

constexpr double kTickMs = PageTones::kTickMs;

TEST(PageTones, JingleSoundsEachToneForItsTicksWithoutGaps) {
  Jingle on_time;
  on_time.play();
  EXPECT_EQ(on_time.sound.playback_starts, std::vector<std::size_t>{0}) << "one stream for the whole jingle";
  const std::vector<double> frequencies_hz = {1193182.0 / 1193, 1193182.0 / 1325, 1193182.0 / 1193,
                                              1193182.0 / 1325, 1193182.0 / 2386};
  const int ticks[] = {165, 165, 66, 66, 165};
  const std::vector<double> edges = edgesOf(on_time.sound.samples, frequencies_hz, on_time.sound.rate_hz);
  ASSERT_EQ(edges.size(), 6u);
  for (std::size_t t = 0; t < 5; ++t) {
    EXPECT_NEAR(edges[t + 1] - edges[t], ticks[t] * kTickMs, 1.5) << "tone " << t + 1;
  }
  // The first tone starts on the playback's first tick (its crossfade and the synthesiser's short
  // block put the half-way point a little over a millisecond later).
  EXPECT_NEAR(edges[0], kTickMs, 2.0);
  const double heard_ms = 1000.0 * static_cast<double>(on_time.sound.samples.size()) / on_time.sound.rate_hz;
  EXPECT_NEAR(heard_ms, edges[5], 8.0) << "the stream ends with the fade-out of the last tone";

  // However late the page lets the ticks run, each tick sounds in its place: the same samples.
  for (const double late_by_ms : {4.0, 25.0}) {
    SCOPED_TRACE(testing::Message() << "the page wakes the game " << late_by_ms << " ms late");
    Jingle late;
    late.time.late_by_ms = late_by_ms;
    const double started_ms = late.time.now_ms;
    late.play();
    EXPECT_TRUE(late.sound.samples == on_time.sound.samples);
    EXPECT_EQ(late.sound.playback_starts, std::vector<std::size_t>{0});
    // The game went on when the last tone's ticks were over, late only by the page's lateness.
    EXPECT_NEAR(late.time.now_ms - started_ms, 628 * kTickMs, 2 * late_by_ms + 2 * kTickMs);
  }
}

TEST(PageTones, StopCutsTheToneAtItsTickAndEndsThePlayback) {
  VirtualTime time;
  RecordedSound sound;
  PageTones tones(time, sound);
  TonePlayer player(tones, &tones);
  player.playTone(100, 10);  // 330 ticks, about 566 ms
  time.now_ms += 100 * kTickMs + 0.5;
  player.stopAllTones();  // the pause, 100 ticks in
  const std::vector<double> edges = edgesOf(sound.samples, {1193182.0 / 11931}, sound.rate_hz);
  ASSERT_EQ(edges.size(), 2u);
  EXPECT_NEAR(edges[1] - edges[0], 100 * kTickMs, 1.5);
  const double heard_ms = 1000.0 * static_cast<double>(sound.samples.size()) / sound.rate_hz;
  EXPECT_LT(heard_ms, 110 * kTickMs) << "the output goes on after the stop";

  // The next tone is a playback of its own, placed anew on the output's clock.
  player.playTone(1000, 1);
  player.beep();
  EXPECT_EQ(sound.playback_starts.size(), 2u);
}

TEST(PageTones, WithoutSoundTheTicksKeepTheirTime) {
  VirtualTime time;
  RecordedSound sound;
  sound.rate_hz = 0;
  PageTones tones(time, sound);
  TonePlayer player(tones, &tones);
  const double started_ms = time.now_ms;
  player.playTone(1000, 5);
  player.beep();
  EXPECT_TRUE(sound.samples.empty());
  EXPECT_NEAR(time.now_ms - started_ms, 166 * kTickMs, kTickMs);
}

TEST(PageTones, BellRingsAsTheWindowsOverTheTones) {
  VirtualTime time;
  RecordedSound sound;
  PageTones tones(time, sound);
  const double rang_ms = time.now_ms;
  tones.ringBell();
  EXPECT_EQ(time.now_ms, rang_ms) << "the bell holds up the game";
  ASSERT_EQ(sound.bells.size(), 1u);
  EXPECT_TRUE(sound.samples.empty()) << "the bell is a stream of its own";
  const std::vector<double> edges = edgesOf(sound.bells[0], {1193182.0 / 1331}, sound.rate_hz);
  ASSERT_EQ(edges.size(), 2u);
  EXPECT_NEAR(edges[1] - edges[0], 282 * kTickMs, 1.5);  // 31/64 s
}

}  // namespace
}  // namespace vellora::web
