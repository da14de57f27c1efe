#include "console/tone_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vellora {

namespace {

constexpr double kRampSeconds = 0.0015;
// Harmonics fade out between these fractions of the Nyquist frequency, so that a harmonic that comes
// or goes with a change of pitch makes no step, and the crossfades do not spread energy past Nyquist.
constexpr double kPassbandOfNyquist = 0.80;
constexpr double kCutoffOfNyquist = 0.95;
constexpr std::size_t kHarmonicsCap = 4096;

// The timer divides by 65536 when the divisor register holds 0.
double toneHz(std::uint16_t divisor) {
  return ToneSynth::kTimerHz / (divisor == 0 ? 65536.0 : divisor);
}

}  // namespace

ToneSynth::ToneSynth(int sample_rate_hz, float level)
    : sample_rate_hz_(sample_rate_hz),
      level_(level),
      units_per_sample_(static_cast<std::int64_t>(kTimerHz)),
      units_per_tick_(static_cast<std::int64_t>(TonePlayer::kTimerCountsPerTick) * sample_rate_hz),
      passband_hz_(kPassbandOfNyquist * sample_rate_hz / 2.0),
      cutoff_hz_(kCutoffOfNyquist * sample_rate_hz / 2.0),
      ramp_samples_(std::max(1, static_cast<int>(std::lround(kRampSeconds * sample_rate_hz)))) {
  const double lowest_hz = toneHz(0);
  max_harmonics_ = std::min(kHarmonicsCap, static_cast<std::size_t>(cutoff_hz_ / (2.0 * lowest_hz)) + 1);
  amplitudes_.assign(static_cast<std::size_t>(kVoices) * max_harmonics_, 0.0);
  ramp_.resize(static_cast<std::size_t>(ramp_samples_) + 1);
  for (int i = 0; i <= ramp_samples_; ++i) {
    ramp_[static_cast<std::size_t>(i)] =
        static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * i / ramp_samples_));
  }
}

void ToneSynth::apply(SpeakerState state) {
  if (!state.on) {
    state.divisor = 0;
  }
  if (state == state_) {
    return;
  }
  state_ = state;
  double phase_cycles = 0.0;
  if (current_ >= 0) {
    Voice& old = voices_[current_];
    old.ramp_direction = -1;
    phase_cycles = old.phase_cycles;
    current_ = -1;
  }
  if (state.on) {
    startVoice(state.divisor, phase_cycles);
  }
}

void ToneSynth::startVoice(std::uint16_t divisor, double phase_cycles) {
  // A free voice, or else the quietest of those still fading out.
  int chosen = 0;
  for (int v = 0; v < kVoices; ++v) {
    if (!voices_[v].used) {
      chosen = v;
      break;
    }
    if (voices_[v].ramp_position < voices_[chosen].ramp_position) {
      chosen = v;
    }
  }
  Voice& voice = voices_[chosen];
  const double frequency_hz = toneHz(divisor);
  voice.used = true;
  voice.phase_cycles = phase_cycles;
  voice.step_cycles = frequency_hz / sample_rate_hz_;
  voice.ramp_position = 0;
  voice.ramp_direction = 1;
  voice.harmonics = 0;
  double* amplitude = amplitudes(chosen);
  for (std::size_t j = 0; j < max_harmonics_; ++j) {
    const double k = 2.0 * static_cast<double>(j) + 1.0;
    const double harmonic_hz = k * frequency_hz;
    if (harmonic_hz >= cutoff_hz_) {
      break;
    }
    double taper = 1.0;
    if (harmonic_hz > passband_hz_) {
      taper =
          0.5 + 0.5 * std::cos(std::numbers::pi * (harmonic_hz - passband_hz_) / (cutoff_hz_ - passband_hz_));
    }
    amplitude[j] = taper * (4.0 / std::numbers::pi) / k;
    ++voice.harmonics;
  }
  if (voice.harmonics == 0) {
    voice.used = false;  // above the audible band altogether (frequency 0 gives about 66 kHz)
    return;
  }
  current_ = chosen;
}

void ToneSynth::renderSamples(std::span<float> out) {
  std::fill(out.begin(), out.end(), 0.0f);
  for (int v = 0; v < kVoices; ++v) {
    Voice& voice = voices_[v];
    if (!voice.used) {
      continue;
    }
    const double* amplitude = amplitudes(v);
    for (float& sample : out) {
      // sin(k x) for the odd k by the recurrence sin((k + 2) x) = 2 cos(2 x) sin(k x) - sin((k - 2) x).
      const double s1 = std::sin(2.0 * std::numbers::pi * voice.phase_cycles);
      const double twice_cos2 = 2.0 * (1.0 - 2.0 * s1 * s1);
      double previous = -s1;
      double current = s1;
      double sum = amplitude[0] * s1;
      for (int j = 1; j < voice.harmonics; ++j) {
        const double next = twice_cos2 * current - previous;
        previous = current;
        current = next;
        sum += amplitude[j] * next;
      }
      sample += static_cast<float>(sum) * ramp_[static_cast<std::size_t>(voice.ramp_position)] * level_;
      voice.phase_cycles += voice.step_cycles;
      if (voice.phase_cycles >= 1.0) {
        voice.phase_cycles -= 1.0;
      }
      if (voice.ramp_direction != 0) {
        voice.ramp_position += voice.ramp_direction;
        if (voice.ramp_position >= ramp_samples_) {
          voice.ramp_position = ramp_samples_;
          voice.ramp_direction = 0;
        } else if (voice.ramp_position <= 0) {
          voice.used = false;
          break;
        }
      }
    }
  }
}

}  // namespace vellora
