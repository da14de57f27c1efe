#include "speech/speaker.h"

#include <utility>

#include "posix/thread_signals.h"
#include "text/utf8.h"

namespace vellora::speech {

Speaker::Speaker(std::unique_ptr<Voice> voice) : voice_(std::move(voice)), thread_([this] { speak(); }) {}

Speaker::~Speaker() {
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
  }
  queued_.notify_all();
  thread_.join();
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
    const std::lock_guard lock(mutex_);
    queue_.push_back(Utterance{kind, std::string(text)});
  }
  queued_.notify_one();
}

void Speaker::speak() {
  // The program's stop signals belong to its main thread.
  blockAsynchronousSignals();
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return closing_ || !queue_.empty(); });
    if (queue_.empty()) {
      return;
    }
    const Utterance next = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    voice_->say(next);
    lock.lock();
  }
}

}  // namespace vellora::speech
