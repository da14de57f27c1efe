#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "console/tone_player.h"

namespace vellora {

// Anything that runs player ticks and tells the speaker's state: the TonePlayer itself, or a test's
// script around it.
template <class Source>
concept SpeakerSource = requires(Source& source) {
  { source.tick() } -> std::same_as<SpeakerState>;
  { source.speaker() } -> std::same_as<SpeakerState>;
};

// The pure sample generator behind the sound device. It runs one player tick every 2048 timer counts
// of output (2048 / 1,193,182 s), placed on the exact sample and with the fraction carried, so tone
// lengths hold to a sample over any stretch of time. While the speaker is on it renders a square wave
// of 1,193,182 / divisor Hz as the sum of its odd harmonics below the Nyquist frequency, so nothing
// aliases; switching on, off and between tones crossfades over 1.5 ms so nothing clicks.
// All memory is taken by the constructor: render() never allocates and is safe in an audio callback.
class ToneSynth {
 public:
  static constexpr float kDefaultLevel = 0.25f;
  static constexpr double kTimerHz = TonePlayer::kTimerHz;

  explicit ToneSynth(int sample_rate_hz, float level = kDefaultLevel);

  int sampleRateHz() const { return sample_rate_hz_; }

  // Fills `out` with mono samples, running the ticks that fall inside it. A stop made between ticks
  // (the pause silencing the tones) is taken up on the next tick, or at the start of the next block.
  template <SpeakerSource Source>
  void render(std::span<float> out, Source& source) {
    apply(source.speaker());
    std::size_t done = 0;
    while (done < out.size()) {
      if (units_to_tick_ <= 0) {
        apply(source.tick());
        units_to_tick_ += units_per_tick_;
      }
      const auto until_tick =
          static_cast<std::size_t>((units_to_tick_ + units_per_sample_ - 1) / units_per_sample_);
      const std::size_t count = until_tick < out.size() - done ? until_tick : out.size() - done;
      renderSamples(out.subspan(done, count));
      done += count;
      units_to_tick_ -= static_cast<std::int64_t>(count) * units_per_sample_;
    }
  }

  // Follows a new speaker state from the current sample on.
  void apply(SpeakerState state);

 private:
  static constexpr int kVoices = 4;

  struct Voice {
    bool used = false;
    double phase_cycles = 0.0;
    double step_cycles = 0.0;  // per sample
    int harmonics = 0;         // odd harmonics below the cutoff
    int ramp_position = 0;     // 0 silent .. ramp_samples_ full
    int ramp_direction = 0;    // +1 fading in, -1 fading out, 0 steady
  };

  void renderSamples(std::span<float> out);
  void startVoice(std::uint16_t divisor, double phase_cycles);
  double* amplitudes(int voice) { return &amplitudes_[static_cast<std::size_t>(voice) * max_harmonics_]; }

  int sample_rate_hz_ = 0;
  float level_ = kDefaultLevel;
  // Time in units of 1 / (timer clock * sample rate) s: a sample is kTimerHz units, a tick 2048 * rate.
  std::int64_t units_per_sample_ = 0;
  std::int64_t units_per_tick_ = 0;
  std::int64_t units_to_tick_ = 0;  // the first tick falls on the first sample
  double passband_hz_ = 0.0;
  double cutoff_hz_ = 0.0;
  int ramp_samples_ = 1;
  std::size_t max_harmonics_ = 0;
  SpeakerState state_{};
  int current_ = -1;  // the voice that follows the speaker; -1 while it is off
  Voice voices_[kVoices] = {};
  std::vector<double> amplitudes_;  // per voice, per odd harmonic
  std::vector<float> ramp_;         // raised-cosine gain, ramp_samples_ + 1 entries
};

}  // namespace vellora
