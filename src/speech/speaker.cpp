#include "speech/speaker.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "posix/thread_signals.h"
#include "text/utf8.h"

namespace vellora::speech {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

struct Speaker::State {
  enum class Phase : std::uint8_t {
    opening,   // the voice is being opened: utterances wait for it
    speaking,  // the voice has them
    silent,    // no voice, or none any more: nothing is queued
  };

  std::mutex mutex;
  // Any change below: every thread waits on it for something of its own.
  std::condition_variable changed;
  Phase phase = Phase::opening;
  std::deque<Utterance> queue;
  // The speaker is going: the voice thread hands over what is queued, then ends.
  bool closing = false;
  // The voice thread is over but for its return.
  bool done = false;
  // When the voice thread's call of the voice (or of its opening) began; none between calls.
  std::optional<Clock::time_point> busy_since;
};

Speaker::Speaker(std::unique_ptr<Voice> voice) : state_(std::make_shared<State>()) {
  state_->phase = State::Phase::speaking;
  voice_thread_ = std::thread(speak, state_, nullptr, std::move(voice), nullptr);
}

Speaker::Speaker(VoiceSource source, Report report) : state_(std::make_shared<State>()) {
  const Clock::time_point start = Clock::now();
  state_->busy_since = start;
  open_watch_ = std::thread(watchOpening, state_, start + kOpenBound, std::move(source.unanswered), report);
  try {
    voice_thread_ = std::thread(speak, state_, std::move(source.open), nullptr, std::move(report));
  } catch (...) {
    {
      const std::lock_guard lock(state_->mutex);
      state_->closing = true;
    }
    state_->changed.notify_all();
    open_watch_.join();
    throw;
  }
}

Speaker::~Speaker() {
  std::unique_lock lock(state_->mutex);
  state_->closing = true;
  state_->changed.notify_all();
  // Each call of the voice in flight may have kLeaveBound from its start, and all of them together
  // kLeaveBound from now: a call that has been going on for longer has hung.
  const Clock::time_point latest = Clock::now() + kLeaveBound;
  while (!state_->done) {
    Clock::time_point until = latest;
    if (state_->busy_since) {
      until = std::min(until, *state_->busy_since + kLeaveBound);
    }
    if (Clock::now() >= until) {
      break;
    }
    state_->changed.wait_until(lock, until);
  }
  const bool done = state_->done;
  if (!done) {
    // Whatever the thread left behind comes back to, it says nothing more.
    state_->phase = State::Phase::silent;
    state_->queue.clear();
  }
  lock.unlock();
  state_->changed.notify_all();
  if (open_watch_.joinable()) {
    open_watch_.join();
  }
  if (done) {
    voice_thread_.join();
  } else {
    // It holds the state and the voice: nothing it touches goes with the speaker.
    voice_thread_.detach();
  }
}

void Speaker::line(std::string_view text) {
  queue(Utterance::Kind::line, text);
}

void Speaker::waitBegins(Wait /*wait*/, std::string_view prompt) {
  queue(Utterance::Kind::line, prompt);
  answer_.clear();
}

void Speaker::answerEdited(std::string_view answer) {
  const bool one_more = answer.size() > answer_.size() && answer.starts_with(answer_) &&
                        utf8::sequenceLength(answer[answer_.size()]) == answer.size() - answer_.size();
  if (one_more) {
    queue(Utterance::Kind::key, answer.substr(answer_.size()));
  } else if (answer != answer_ && !answer.empty()) {
    queue(Utterance::Kind::answer, answer);
  }
  answer_ = answer;
}

void Speaker::waitEnds(std::string_view /*line*/) {
  answer_.clear();
}

void Speaker::queue(Utterance::Kind kind, std::string_view text) {
  if (text.empty()) {
    return;
  }
  {
    const std::lock_guard lock(state_->mutex);
    if (state_->phase == State::Phase::silent) {
      return;
    }
    state_->queue.push_back(Utterance{kind, std::string(text)});
  }
  state_->changed.notify_all();
}

void Speaker::speak(std::shared_ptr<State> state, std::function<VoiceOpening()> open,
                    std::unique_ptr<Voice> voice, Report report) {
  if (!voice && open) {
    // With the signal mask of the thread that made the speaker, as if opened there: a server
    // started for the voice inherits it.
    VoiceOpening opening = open();
    std::string failure;
    {
      const std::lock_guard lock(state->mutex);
      state->busy_since.reset();
      if (state->phase == State::Phase::opening) {
        if (opening.voice) {
          state->phase = State::Phase::speaking;
          voice = std::move(opening.voice);
        } else {
          state->phase = State::Phase::silent;
          state->queue.clear();
          failure = std::move(opening.failure);
        }
      }
      // Otherwise the opening was given up on: a voice that came late is closed unused.
    }
    state->changed.notify_all();
    if (!failure.empty() && report) {
      report(failure);
    }
  }
  // The program's stop signals belong to its main thread.
  blockAsynchronousSignals();
  if (voice) {
    std::unique_lock lock(state->mutex);
    for (;;) {
      state->changed.wait(lock, [&] { return state->closing || !state->queue.empty(); });
      if (state->phase != State::Phase::speaking || state->queue.empty()) {
        break;
      }
      const Utterance next = std::move(state->queue.front());
      state->queue.pop_front();
      state->busy_since = Clock::now();
      lock.unlock();
      voice->say(next);
      lock.lock();
      state->busy_since.reset();
      state->changed.notify_all();
    }
  }
  voice.reset();
  {
    const std::lock_guard lock(state->mutex);
    state->done = true;
  }
  state->changed.notify_all();
}

void Speaker::watchOpening(std::shared_ptr<State> state, std::chrono::steady_clock::time_point deadline,
                           std::string unanswered, Report report) {
  blockAsynchronousSignals();
  {
    std::unique_lock lock(state->mutex);
    const bool decided = state->changed.wait_until(
        lock, deadline, [&] { return state->phase != State::Phase::opening || state->closing; });
    if (decided) {
      return;
    }
    state->phase = State::Phase::silent;
    state->queue.clear();
  }
  if (report) {
    report(unanswered);
  }
}

}  // namespace vellora::speech
