#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tones/tone_player.h"

namespace vellora {

// Anything that runs player ticks and tells the speaker's state after each: the TonePlayer itself,
// or a test's script around it.
template <class Source>
concept SpeakerSource = requires(Source& source) {
  { source.tick() } -> std::same_as<SpeakerState>;
};

// A source that also tells which ticks let the game go on and how often the tones were stopped, so
// that a stop can be placed among ticks that have run but not yet been heard.
template <class Source>
concept ReportingSpeakerSource = SpeakerSource<Source> && requires(Source& source) {
  { source.tickAndReport() } -> std::same_as<TickReport>;
  { source.stopCount() } -> std::same_as<std::uint64_t>;
};

// The pure sample generator behind the sound device. It runs one player tick every 2048 timer counts
// of output (2048 / 1,193,182 s), placed on the exact sample and with the fraction carried, so tone
// lengths hold to a sample over any stretch of time. While the speaker is on it renders a square wave
// of 1,193,182 / divisor Hz as the sum of its odd harmonics below the Nyquist frequency, so nothing
// aliases; switching on, off and between tones crossfades over 1.5 ms so nothing clicks.
//
// The output runs one device block behind the ticks. A device asks for a whole block at once and its
// ticks run in microseconds, so the tick that lets the game go on, and the ticks after it, have run
// long before the game's next step (the pause silencing the tones) can follow. What the ticks did is
// kept, and sounded one block later; a stop made meanwhile then silences it from the moment the game
// went on, that is right after the last tick that released a blocked call, or else from the start of
// what has not yet been heard.
// All memory is taken by the constructor: render() never allocates and is safe in an audio callback.
class ToneSynth {
 public:
  static constexpr float kDefaultLevel = 0.25f;
  static constexpr int kDefaultBlockFrames = 512;
  static constexpr double kTimerHz = TonePlayer::kTimerHz;

  // `block_frames`: how much the device asks for at a time, and so how far the output lags the ticks.
  explicit ToneSynth(int sample_rate_hz, float level = kDefaultLevel, int block_frames = kDefaultBlockFrames);

  int sampleRateHz() const { return sample_rate_hz_; }
  int blockFrames() const { return static_cast<int>(block_frames_); }

  // Fills `out` with mono samples: runs the ticks of the block that follows, and sounds those of the
  // one before. Output longer than a block is taken a block at a time.
  template <SpeakerSource Source>
  void render(std::span<float> out, Source& source) {
    std::size_t done = 0;
    while (done < out.size()) {
      const std::size_t count = std::min(out.size() - done, block_frames_);
      if constexpr (ReportingSpeakerSource<Source>) {
        takeUpStops(source.stopCount());
      }
      const std::uint64_t end = tick_cursor_ + count;
      while (tick_cursor_ < end) {
        if (units_to_tick_ <= 0) {
          if constexpr (ReportingSpeakerSource<Source>) {
            record(source.tickAndReport());
          } else {
            record(TickReport{source.tick(), false, stops_seen_});
          }
          units_to_tick_ += units_per_tick_;
        }
        const auto until_tick =
            static_cast<std::uint64_t>((units_to_tick_ + units_per_sample_ - 1) / units_per_sample_);
        const std::uint64_t step = std::min(until_tick, end - tick_cursor_);
        tick_cursor_ += step;
        units_to_tick_ -= static_cast<std::int64_t>(step) * units_per_sample_;
      }
      play(out.subspan(done, count));
      done += count;
    }
  }

  // Follows a new speaker state from the next sample sounded on.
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

  // A tick as it will be sounded, at a sample of the output's own count.
  struct Event {
    std::uint64_t at_sample = 0;
    SpeakerState state{};
    bool released_wait = false;
    std::uint64_t stops = 0;
  };

  void record(const TickReport& report);
  Event& pending(std::size_t index) { return events_[(first_event_ + index) % events_.size()]; }
  // Silences what ran before stops made since the last look (`stops` is the count now).
  void takeUpStops(std::uint64_t stops);
  // Sounds the next `out.size()` samples of the output, following the recorded ticks.
  void play(std::span<float> out);
  void renderSamples(std::span<float> out);
  void startVoice(std::uint16_t divisor, double phase_cycles);
  double* amplitudes(int voice) { return &amplitudes_[static_cast<std::size_t>(voice) * max_harmonics_]; }

  int sample_rate_hz_ = 0;
  float level_ = kDefaultLevel;
  // Time in units of 1 / (timer clock * sample rate) s: a sample is kTimerHz units, a tick 2048 * rate.
  std::int64_t units_per_sample_ = 0;
  std::int64_t units_per_tick_ = 0;
  std::int64_t units_to_tick_ = 0;  // the first tick falls on the first sample of the tick range
  std::size_t block_frames_ = kDefaultBlockFrames;
  std::uint64_t played_ = 0;       // samples sounded
  std::uint64_t tick_cursor_ = 0;  // where the ticks have been run up to, a block ahead of played_
  std::uint64_t stops_seen_ = 0;   // the source's stop count at the last look
  std::vector<Event> events_;      // a ring of the ticks run and not yet sounded
  std::size_t first_event_ = 0;
  std::size_t event_count_ = 0;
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
