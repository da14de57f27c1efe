#include "web/page_tones.h"

#include <algorithm>
#include <cmath>

#include "tones/bell_tone.h"

namespace vellora::web {

namespace {

// The synthesiser sounds its ticks one block late; a short block keeps that lag below a millisecond.
constexpr int kBlockFrames = 32;
// After the last tick: enough silent ticks to sound the last block and the fade-out behind it.
constexpr int kClosingTicks = 4;

}  // namespace

SpeakerState PageTones::Replay::tick() {
  if (!states->empty()) {
    last = states->front();
    states->pop_front();
  }
  return last;
}

PageTones::PageTones(PageTime& time, SoundOutput& output) : time_(time), output_(output) {}

void PageTones::start() {
  finish();
  start_ms_ = time_.nowMs();
  last_tick_ = 0;
  last_state_ = SpeakerState{};
  const int rate_hz = output_.sampleRateHz();
  if (rate_hz <= 0) {
    return;  // silent: the ticks keep their time all the same
  }
  synth_ = std::make_unique<ToneSynth>(rate_hz, ToneSynth::kDefaultLevel, kBlockFrames);
  // The synthesiser's first grid slot is the playback's start, when the speaker is still off; tick n
  // takes slot n.
  states_.assign(1, SpeakerState{});
  playback_starts_ = true;
}

std::uint64_t PageTones::ticksDue() {
  const double elapsed_ms = time_.nowMs() - start_ms_;
  return elapsed_ms <= 0 ? 0 : static_cast<std::uint64_t>(elapsed_ms / kTickMs);
}

void PageTones::sleepUntilTick(std::uint64_t tick) {
  flush();
  for (double left_ms = msUntilTick(tick); left_ms > 0; left_ms = msUntilTick(tick)) {
    time_.wait(left_ms);  // a key wakes it early: the tick is still to come
  }
}

void PageTones::ticked(std::uint64_t tick, SpeakerState state) {
  if (!synth_) {
    return;
  }
  // Every tick is told, in order; a gap would only mean a tick the speaker spent as before.
  for (std::uint64_t missing = last_tick_ + 1; missing < tick; ++missing) {
    states_.push_back(states_.empty() ? last_state_ : states_.back());
  }
  states_.push_back(state);
  last_tick_ = tick;
  render();
  if (!state.on) {
    finish();  // the queue ran dry: the player has stopped
  }
}

void PageTones::stopped(std::uint64_t after_tick) {
  if (!synth_) {
    return;
  }
  // Silent from the next tick's time on: the samples up to it are already made.
  ticked(after_tick + 1, SpeakerState{});
}

void PageTones::flush() {
  if (pending_.empty()) {
    return;
  }
  output_.play(pending_, playback_starts_, SoundStream::tones);
  playback_starts_ = false;
  pending_.clear();
}

double PageTones::msUntilTick(std::uint64_t tick) {
  return std::max(0.0, start_ms_ + static_cast<double>(tick) * kTickMs - time_.nowMs());
}

void PageTones::ringBell() {
  const int rate_hz = output_.sampleRateHz();
  if (rate_hz <= 0) {
    return;
  }
  output_.play(renderBell(rate_hz, kBlockFrames), true, SoundStream::bell);
}

void PageTones::render() {
  // At most one grid slot falls in each step, so that every step that needs a tick has one.
  const double slot_samples = kTickMs / 1000.0 * synth_->sampleRateHz();
  const auto step = static_cast<std::size_t>(std::clamp(std::floor(slot_samples), 1.0, 1.0 * kBlockFrames));
  Replay replay{&states_, last_state_};
  while (!states_.empty()) {
    const std::size_t done = pending_.size();
    pending_.resize(done + step);
    synth_->render(std::span<float>(pending_).subspan(done, step), replay);
  }
  last_state_ = replay.last;
}

void PageTones::finish() {
  if (!synth_) {
    return;
  }
  states_.insert(states_.end(), kClosingTicks, SpeakerState{});
  render();
  flush();
  synth_.reset();
  states_.clear();
}

}  // namespace vellora::web
