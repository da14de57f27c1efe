#include "tones/tone_synth.h"

#include <algorithm>
#include <numbers>

#include "tones/sine.h"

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

ToneSynth::ToneSynth(int sample_rate_hz, float level, int block_frames)
    : sample_rate_hz_(sample_rate_hz),
      level_(level),
      units_per_sample_(static_cast<std::int64_t>(kTimerHz)),
      units_per_tick_(static_cast<std::int64_t>(TonePlayer::kTimerCountsPerTick) * sample_rate_hz),
      passband_hz_(kPassbandOfNyquist * sample_rate_hz / 2.0),
      cutoff_hz_(kCutoffOfNyquist * sample_rate_hz / 2.0),
      ramp_samples_(std::max(1, static_cast<int>(kRampSeconds * sample_rate_hz + 0.5))) {
  block_frames_ = static_cast<std::size_t>(std::max(1, block_frames));
  tick_cursor_ = block_frames_;
  // Ticks are kept from the first sample not yet sounded up to the end of the block being ticked:
  // at most two blocks, and a tick falls on every units_per_tick_ / units_per_sample_ samples.
  const auto window_units = static_cast<std::int64_t>(2 * block_frames_) * units_per_sample_;
  events_.resize(static_cast<std::size_t>((window_units + units_per_tick_ - 1) / units_per_tick_) + 2);
  const double lowest_hz = toneHz(0);
  max_harmonics_ = std::min(kHarmonicsCap, static_cast<std::size_t>(cutoff_hz_ / (2.0 * lowest_hz)) + 1);
  amplitudes_.assign(static_cast<std::size_t>(kVoices) * max_harmonics_, 0.0);
  ramp_.resize(static_cast<std::size_t>(ramp_samples_) + 1);
  for (int i = 0; i <= ramp_samples_; ++i) {
    ramp_[static_cast<std::size_t>(i)] =
        static_cast<float>(0.5 - 0.5 * sine::cosCycles(0.5 * i / ramp_samples_));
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

void ToneSynth::record(const TickReport& report) {
  // The ring holds every tick of two blocks (see the constructor), so it never overflows.
  pending(event_count_) = Event{tick_cursor_, report.speaker, report.released_wait, report.stops};
  ++event_count_;
}

void ToneSynth::takeUpStops(std::uint64_t stops) {
  if (stops == stops_seen_) {
    return;
  }
  const SpeakerState off{};
  std::size_t i = 0;
  while (i < event_count_ && pending(i).stops < stops_seen_) {
    ++i;  // placed at an earlier look
  }
  if (i == 0 && (event_count_ == 0 || pending(0).stops >= stops)) {
    // Every tick not yet sounded ran after the stop, so what sounds now came before it.
    apply(off);
  }
  // The ticks that ran between two stops, a group at a time: silent after the last one that let the
  // game go on, or all of them when none did.
  while (i < event_count_ && pending(i).stops < stops) {
    const std::uint64_t group = pending(i).stops;
    std::size_t silent_from = i;
    for (; i < event_count_ && pending(i).stops == group; ++i) {
      if (pending(i).released_wait) {
        silent_from = i + 1;
      }
    }
    if (silent_from == 0) {
      apply(off);  // the game's stop came before anything of this that is still to be heard
    }
    for (std::size_t k = silent_from; k < i; ++k) {
      pending(k).state = off;
    }
  }
  stops_seen_ = stops;
}

void ToneSynth::play(std::span<float> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const std::uint64_t at = played_ + done;
    while (event_count_ > 0 && pending(0).at_sample <= at) {
      apply(pending(0).state);
      first_event_ = (first_event_ + 1) % events_.size();
      --event_count_;
    }
    std::size_t count = out.size() - done;
    if (event_count_ > 0) {
      count = static_cast<std::size_t>(std::min<std::uint64_t>(count, pending(0).at_sample - at));
    }
    renderSamples(out.subspan(done, count));
    done += count;
  }
  played_ += out.size();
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
      taper = 0.5 + 0.5 * sine::cosCycles(0.5 * (harmonic_hz - passband_hz_) / (cutoff_hz_ - passband_hz_));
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
      const double s1 = sine::sinCycles(voice.phase_cycles);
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
