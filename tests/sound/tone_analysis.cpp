#include "sound/tone_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace vellora::sound {

namespace {

// A half-period longer than this is silence: no tone of the game is below 37 Hz.
constexpr double kLongestHalfPeriodS = 0.015;
// Consecutive half-periods of one tone agree to within this fraction.
constexpr double kSameTone = 0.06;

struct Run {
  std::vector<double> crossings;  // seconds
};

Tone toneOf(const Run& run) {
  const double first = run.crossings.front();
  const double last = run.crossings.back();
  const double half_period = (last - first) / static_cast<double>(run.crossings.size() - 1);
  Tone tone;
  // The first crossing comes about half a half-period after the tone starts, the last as long
  // before it ends.
  tone.start_s = first - half_period / 2;
  tone.length_s = last - first + half_period;
  tone.frequency_hz = 1.0 / (2 * half_period);
  return tone;
}

}  // namespace

std::vector<Tone> findTones(std::span<const float> samples, int rate_hz) {
  std::vector<Tone> tones;
  float peak = 0;
  for (const float s : samples) {
    peak = std::max(peak, std::fabs(s));
  }
  if (peak == 0) {
    return tones;
  }
  // A crossing counts once the wave has gone well past zero on the other side, so that noise around
  // zero makes no crossings of its own; it is placed where the wave last passed zero.
  const float hysteresis = peak / 10;
  int side = 0;
  double last_zero = 0;
  std::vector<double> crossings;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    const float a = samples[i - 1];
    const float b = samples[i];
    if ((a < 0) != (b < 0)) {
      last_zero = (static_cast<double>(i - 1) + a / (a - b)) / rate_hz;
    }
    const int now = b > hysteresis ? 1 : b < -hysteresis ? -1 : side;
    if (now != side) {
      if (side != 0) {
        crossings.push_back(last_zero);
      }
      side = now;
    }
  }

  std::vector<Run> runs;
  for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
    const double half_period = crossings[i + 1] - crossings[i];
    if (half_period > kLongestHalfPeriodS) {
      continue;
    }
    bool same = false;
    if (!runs.empty() && runs.back().crossings.back() == crossings[i]) {
      const Run& run = runs.back();
      const double run_half = (run.crossings.back() - run.crossings.front()) /
                              static_cast<double>(std::max<std::size_t>(run.crossings.size() - 1, 1));
      same = run.crossings.size() < 2 || std::fabs(half_period - run_half) <= kSameTone * run_half;
    }
    if (same) {
      runs.back().crossings.push_back(crossings[i + 1]);
    } else {
      runs.push_back(Run{{crossings[i], crossings[i + 1]}});
    }
  }
  // Where one tone turns into the next, a crossing or two of neither: too short to be a tone.
  for (const Run& run : runs) {
    if (run.crossings.size() >= 8) {
      tones.push_back(toneOf(run));
    }
  }
  return tones;
}

std::vector<std::string> compareTones(const std::vector<Tone>& found, std::span<const ExpectedTone> expected,
                                      const Tolerance& tolerance) {
  std::vector<std::string> differences;
  char line[160];
  if (found.size() != expected.size()) {
    std::snprintf(line, sizeof line, "%zu tones instead of %zu", found.size(), expected.size());
    differences.emplace_back(line);
  }
  const std::size_t count = std::min(found.size(), expected.size());
  for (std::size_t i = 0; i < count; ++i) {
    const Tone& tone = found[i];
    const ExpectedTone& wanted = expected[i];
    if (std::fabs(tone.frequency_hz - wanted.frequency_hz) >
        tolerance.frequency_fraction * wanted.frequency_hz) {
      std::snprintf(line, sizeof line, "tone %zu sounds at %.1f Hz instead of %.1f Hz", i + 1,
                    tone.frequency_hz, wanted.frequency_hz);
      differences.emplace_back(line);
    }
    if (std::fabs(tone.ticks() - wanted.ticks) > tolerance.ticks) {
      std::snprintf(line, sizeof line, "tone %zu lasts %.1f ticks instead of %d", i + 1, tone.ticks(),
                    wanted.ticks);
      differences.emplace_back(line);
    }
    if (i > 0) {
      const double gap = tone.start_s - (found[i - 1].start_s + found[i - 1].length_s);
      if (gap > tolerance.gap_s) {
        std::snprintf(line, sizeof line, "%.1f ms of silence before tone %zu", gap * 1000, i + 1);
        differences.emplace_back(line);
      }
    }
  }
  return differences;
}

std::string describeTones(const std::vector<Tone>& tones) {
  std::string text;
  char line[120];
  for (const Tone& tone : tones) {
    std::snprintf(line, sizeof line, "at %8.4f s: %7.1f Hz for %6.1f ms (%5.1f ticks)\n", tone.start_s,
                  tone.frequency_hz, tone.length_s * 1000, tone.ticks());
    text += line;
  }
  return text.empty() ? "no tones\n" : text;
}

std::vector<float> samplesFromS16le(const std::string& bytes) {
  std::vector<float> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto low = static_cast<std::uint8_t>(bytes[2 * i]);
    const auto high = static_cast<std::uint8_t>(bytes[2 * i + 1]);
    const auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
    samples[i] = static_cast<float>(value) / 32768.0f;
  }
  return samples;
}

}  // namespace vellora::sound
