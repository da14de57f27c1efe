#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "tones/tick_clock.h"
#include "tones/tone_player.h"
#include "tones/tone_synth.h"

namespace vellora::web {

// The page's time as the game's one thread sees it.
class PageTime {
 public:
  virtual ~PageTime() = default;
  // Milliseconds on the page's steady clock.
  virtual double nowMs() = 0;
  // Gives the page the thread back for at most `timeout_ms`, or until it wakes the game (a key);
  // a negative timeout waits for the page alone.
  virtual void wait(double timeout_ms) = 0;
};

// The page's two sounds: the speaker's tones, and the console's bell, which rings over them.
enum class SoundStream { tones = 0, bell = 1 };

// Where the page's sound goes: an audio clock of its own, and the samples of each playback to be
// played on it one after another.
class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  // The output's sample rate; 0 while there is none (no audio in this browser, or not yet).
  virtual int sampleRateHz() = 0;
  // The next samples of a playback of `stream`: `starts` for its first ones, which the output places
  // a short moment ahead of its own clock (after what the stream still has to play); the rest
  // follow without a gap.
  virtual void play(std::span<const float> samples, bool starts, SoundStream stream) = 0;
};

// The tone player's clock and its listener in the page. The ticks fall due by the page's clock, one
// every 2048 timer counts from the start of each playback; every tick that runs is sounded with the
// same synthesiser as the native program's, on the synthesiser's own sample-exact grid of ticks, and
// the samples go to the output as a stream that starts with the playback. So each tone lasts exactly
// its ticks, the tones follow one another without a gap, and the whole playback sounds a fixed short
// moment after its ticks ran, however late the page let them run.
class PageTones final : public TickClock, public TickListener {
 public:
  static constexpr double kTickMs = 1000.0 * TonePlayer::kTimerCountsPerTick / TonePlayer::kTimerHz;
  // How long a wait for a key may sleep while tones sound before their ticks are run and sounded.
  static constexpr double kKeyWaitStepMs = 10.0;

  PageTones(PageTime& time, SoundOutput& output);

  void start() override;
  std::uint64_t ticksDue() override;
  // Sends the samples made so far to the output, then sleeps.
  void sleepUntilTick(std::uint64_t tick) override;

  void ticked(std::uint64_t tick, SpeakerState state) override;
  void stopped(std::uint64_t after_tick) override;

  // Sends the samples made so far to the output.
  void flush();
  // Milliseconds until `tick` of the current playback falls due (0 if it has).
  double msUntilTick(std::uint64_t tick);
  // The console's bell, as the window rings it (renderBell). It does not hold up the game.
  void ringBell();

 private:
  // Plays the recorded ticks to the synthesiser, one grid slot per tick.
  struct Replay {
    std::deque<SpeakerState>* states;
    SpeakerState last{};
    SpeakerState tick();
  };

  // Renders while recorded ticks are left.
  void render();
  // The playback is over: the synthesiser's last block and its fade are rendered and sent.
  void finish();

  PageTime& time_;
  SoundOutput& output_;
  double start_ms_ = 0.0;
  // The current playback's synthesiser; none while nothing plays, or without an output.
  std::unique_ptr<ToneSynth> synth_;
  std::deque<SpeakerState> states_;
  SpeakerState last_state_{};
  std::uint64_t last_tick_ = 0;
  std::vector<float> pending_;
  bool playback_starts_ = false;
};

}  // namespace vellora::web
