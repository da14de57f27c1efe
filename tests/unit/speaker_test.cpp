#include "speech/speaker.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vellora::speech {
namespace {

using Wait = TranscriptSink::Wait;
using Kind = Utterance::Kind;

// Keeps what it was asked to say; with `held`, the first utterance waits until release().
class RecordingVoice final : public Voice {
 public:
  RecordingVoice(std::vector<Utterance>& heard, bool held) : heard_(heard), held_(held) {}

  void say(const Utterance& utterance) override {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [this] { return !held_; });
    heard_.push_back(utterance);
  }
  void release() {
    {
      const std::lock_guard lock(mutex_);
      held_ = false;
    }
    released_.notify_all();
  }

 private:
  std::vector<Utterance>& heard_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool held_;
};

struct Case {
  const char* name;
  std::function<void(TranscriptSink&)> events;
  std::vector<Utterance> heard;
};

std::vector<Utterance> spoken(const std::function<void(TranscriptSink&)>& events) {
  std::vector<Utterance> heard;
  {
    Speaker speaker(std::make_unique<RecordingVoice>(heard, false));
    events(speaker);
  }
  return heard;
}

TEST(Speaker, SaysEveryLineAndQuestionOnceAndEchoesTheKeys) {
  const std::vector<Case> cases = {
      {"a question, its keys, and the lines after it; the entered line is not said again",
       [](TranscriptSink& s) {
         s.line("CREDITS 100");
         s.waitBegins(Wait::answer, "BET?");
         s.answerEdited("2");
         s.answerEdited("25");
         s.waitEnds("BET? 25");
         s.line("5 10");
       },
       {{Kind::line, "CREDITS 100"},
        {Kind::line, "BET?"},
        {Kind::key, "2"},
        {Kind::key, "5"},
        {Kind::line, "5 10"}}},
      {"a pause is its text",
       [](TranscriptSink& s) {
         s.waitBegins(Wait::key, "Press any key to continue . . .");
         s.waitEnds("Press any key to continue . . .");
       },
       {{Kind::line, "Press any key to continue . . ."}}},
      {"any other edit says the answer as it stands, and an empty one nothing",
       [](TranscriptSink& s) {
         s.waitBegins(Wait::answer, "BET?");
         s.answerEdited("1");
         s.answerEdited("12");
         s.answerEdited("1");
         s.answerEdited("");
         s.answerEdited("9");
         s.answerEdited("9       ");
       },
       {{Kind::line, "BET?"},
        {Kind::key, "1"},
        {Kind::key, "2"},
        {Kind::answer, "1"},
        {Kind::key, "9"},
        {Kind::answer, "9       "}}},
      {"a character of several bytes is one key",
       [](TranscriptSink& s) {
         s.waitBegins(Wait::answer, "BET?");
         s.answerEdited("7");
         s.answerEdited("7\xC3\xA9");
       },
       {{Kind::line, "BET?"}, {Kind::key, "7"}, {Kind::key, "\xC3\xA9"}}},
      {"a question asked anew (the function-key line shown) is heard anew with its answer",
       [](TranscriptSink& s) {
         s.waitBegins(Wait::answer, "BET?");
         s.answerEdited("2");
         s.answerEdited("25");
         s.line("1LIST 2RUN");
         s.waitBegins(Wait::answer, "BET?");
         s.answerEdited("25");
       },
       {{Kind::line, "BET?"},
        {Kind::key, "2"},
        {Kind::key, "5"},
        {Kind::line, "1LIST 2RUN"},
        {Kind::line, "BET?"},
        {Kind::answer, "25"}}},
      {"the next question starts from an empty answer",
       [](TranscriptSink& s) {
         s.waitBegins(Wait::answer, "BET?");
         s.answerEdited("1");
         s.waitEnds("BET? 1");
         s.waitBegins(Wait::answer, "1.HIT   2.STAND?");
         s.answerEdited("1");
       },
       {{Kind::line, "BET?"}, {Kind::key, "1"}, {Kind::line, "1.HIT   2.STAND?"}, {Kind::key, "1"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(spoken(c.events), c.heard) << c.name;
  }
}

TEST(Speaker, ASlowVoiceNeitherHoldsUpTheGameNorLosesALine) {
  std::vector<Utterance> heard;
  RecordingVoice* voice = nullptr;
  {
    auto held = std::make_unique<RecordingVoice>(heard, true);
    voice = held.get();
    Speaker speaker(std::move(held));
    // Each returns while the voice is still busy with the first line.
    speaker.line("VELLORA");
    speaker.line("CREDITS 100");
    speaker.waitBegins(Wait::answer, "BET?");
    voice->release();
  }
  EXPECT_EQ(heard, (std::vector<Utterance>{
                       {Kind::line, "VELLORA"}, {Kind::line, "CREDITS 100"}, {Kind::line, "BET?"}}));
}

}  // namespace
}  // namespace vellora::speech
