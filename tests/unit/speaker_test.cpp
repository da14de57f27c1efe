/*
 * Checks how Speaker turns the events of a transcript into utterances and how it behaves when its
 * Voice is slow, missing or hung. The voice works on a thread of its own, so what it heard may be
 * read only once the speaker has ended or under a lock. RecordingVoice serves the tests of wording
 * and order. StagedVoice shares a Stage with the test, whose gates hold the opening or the saying
 * while the test measures how long the speaker waits.
 */
#include "speech/speaker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vellora::speech {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using Wait = TranscriptListener::Wait;
using Kind = Utterance::Kind;

// Keeps what it was asked to say; with `held`, the first utterance waits until release().
class RecordingVoice final : public Voice {
 public:
  // The list is only referred to, so it must outlive the voice, and it must not be read while the
  // voice may still add to it.
  RecordingVoice(std::vector<Utterance>& heard, bool held) : heard_(heard), held_(held) {}

  void say(const Utterance& utterance) override {
    std::unique_lock lock(mutex_);
    // Waiting gives up the mutex, so release() can take it. The predicate also covers a release
    // that came before the wait began.
    released_.wait(lock, [this] { return !held_; });
    heard_.push_back(utterance);
  }
  void release() {
    {
      // The flag changes under the mutex so that the change cannot fall between the waiter's test
      // of the flag and its sleep, which would lose the wake-up.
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
  std::function<void(TranscriptListener&)> events;
  std::vector<Utterance> heard;
};

// The inner block ends the speaker before the list is returned. Its destructor waits for the voice
// to finish what is queued, so the result is complete and needs no lock.
std::vector<Utterance> spoken(const std::function<void(TranscriptListener&)>& events) {
  std::vector<Utterance> heard;
  {
    Speaker speaker(std::make_unique<RecordingVoice>(heard, false));
    events(speaker);
  }
  return heard;
}

TEST(Speaker, SaysEveryLineAndQuestionOnceAndEchoesTheKeys) {
  // Each edit is compared with the answer before it. One character more is a key: "2" to "25" says
  // "5", and two bytes of UTF-8 still count as one character. Any other change says the whole
  // answer: "12" to "1" says "1", and "9" followed by seven spaces is an answer, as more than one
  // character was added. A new question starts from an empty answer, so "25" arriving at once
  // after it is an answer, while a second "1" is a key again.
  const std::vector<Case> cases = {
      {"a question, its keys, and the lines after it; the entered line is not said again",
       [](TranscriptListener& s) {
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
       [](TranscriptListener& s) {
         s.waitBegins(Wait::key, "Press any key to continue . . .");
         s.waitEnds("Press any key to continue . . .");
       },
       {{Kind::line, "Press any key to continue . . ."}}},
      {"any other edit says the answer as it stands, and an empty one nothing",
       [](TranscriptListener& s) {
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
       [](TranscriptListener& s) {
         s.waitBegins(Wait::answer, "BET?");
         s.answerEdited("7");
         s.answerEdited("7\xC3\xA9");
       },
       {{Kind::line, "BET?"}, {Kind::key, "7"}, {Kind::key, "\xC3\xA9"}}},
      {"a question asked anew (the function-key line shown) is heard anew with its answer",
       [](TranscriptListener& s) {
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
       [](TranscriptListener& s) {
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
    // Taken before the move, since the speaker owns the voice from then on. The pointer is good
    // only while the speaker lives.
    voice = held.get();
    Speaker speaker(std::move(held));
    // Each returns while the voice is still busy with the first line.
    speaker.line("VELLORA");
    speaker.line("CREDITS 100");
    speaker.waitBegins(Wait::answer, "BET?");
    // Released before the block ends, as the speaker's destructor would otherwise meet a voice
    // that is still held.
    voice->release();
  }
  EXPECT_EQ(heard, (std::vector<Utterance>{
                       {Kind::line, "VELLORA"}, {Kind::line, "CREDITS 100"}, {Kind::line, "BET?"}}));
}

// What a voice and its opening did, and the gates that hold them. Shared with the voice, which may
// outlive the speaker on the thread it leaves behind. No wait here lasts longer than 10 s, so that
// a speaker that holds the test's thread fails rather than hangs.
struct Stage {
  std::mutex mutex;
  // One condition serves all the fields, so each change wakes every waiter to test its own
  // predicate.
  std::condition_variable changed;
  bool opening_held = false;
  bool opening_fails = false;
  bool saying_held = false;
  std::chrono::milliseconds saying_takes{0};
  bool opened_in_time = true;  // false when the opening was still held after 10 s
  std::vector<Utterance> heard;
  std::vector<std::string> reported;
  bool voice_gone = false;

  // Gives the predicate's last value, so false means the 10 s ran out. The predicate runs with the
  // mutex held and must not call change() or waitFor(), which would lock it again.
  template <class Predicate>
  bool waitFor(Predicate predicate) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, predicate);
  }
  void change(const std::function<void(Stage&)>& what) {
    {
      const std::lock_guard lock(mutex);
      what(*this);
    }
    changed.notify_all();
  }
};

class StagedVoice final : public Voice {
 public:
  explicit StagedVoice(std::shared_ptr<Stage> stage) : stage_(std::move(stage)) {}
  // Tells the test that the thread has let go of its voice, which is how a test knows that a
  // thread left behind has finished with it.
  ~StagedVoice() override {
    stage_->change([](Stage& s) { s.voice_gone = true; });
  }
  // A copy would set voice_gone at its own end while the other voice was still in use.
  StagedVoice(const StagedVoice&) = delete;
  StagedVoice& operator=(const StagedVoice&) = delete;

  void say(const Utterance& utterance) override {
    stage_->waitFor([this] { return !stage_->saying_held; });
    // Sleeps without the mutex, so the test can read and change the stage while a line is being
    // said.
    std::this_thread::sleep_for(stage_->saying_takes);
    stage_->change([&](Stage& s) { s.heard.push_back(utterance); });
  }

 private:
  std::shared_ptr<Stage> stage_;
};

constexpr const char* kUnanswered = "vellora: no speech: the voice does not answer";

// Both callbacks hold the stage by shared pointer, because they may still run on the voice's
// thread after the test has dropped its speaker. An opening gives either a voice and an empty
// text, or no voice and the text to report.
std::unique_ptr<Speaker> stagedSpeaker(const std::shared_ptr<Stage>& stage) {
  VoiceSource source{[stage]() -> VoiceOpening {
                       const bool released = stage->waitFor([&] { return !stage->opening_held; });
                       stage->change([&](Stage& s) { s.opened_in_time = released; });
                       if (stage->opening_fails) {
                         return {nullptr, "vellora: no speech: the voice is not there"};
                       }
                       return {std::make_unique<StagedVoice>(stage), ""};
                     },
                     kUnanswered};
  return std::make_unique<Speaker>(std::move(source), [stage](const std::string& line) {
    stage->change([&](Stage& s) { s.reported.push_back(line); });
  });
}

TEST(Speaker, TheGameGoesOnWhileTheVoiceOpensAndItHearsWhatWasSaidMeanwhile) {
  auto stage = std::make_shared<Stage>();
  // Set before the speaker exists: the opening may begin as soon as it is constructed, and until
  // then no other thread knows the stage.
  stage->opening_held = true;
  auto speaker = stagedSpeaker(stage);
  // Each returns while the voice is still being opened.
  speaker->line("VELLORA");
  speaker->waitBegins(Wait::answer, "BET?");
  speaker->answerEdited("2");
  stage->change([](Stage& s) { s.opening_held = false; });
  // Waiting for all three here keeps the result independent of how long the speaker's end would
  // wait.
  ASSERT_TRUE(stage->waitFor([&] { return stage->heard.size() == 3; }));
  speaker.reset();
  // Had the constructor or one of the calls waited for the voice, the gate would have stayed shut
  // until the 10 s ran out.
  EXPECT_TRUE(stage->opened_in_time) << "the speaker waited for its voice to open";
  EXPECT_EQ(stage->heard,
            (std::vector<Utterance>{{Kind::line, "VELLORA"}, {Kind::line, "BET?"}, {Kind::key, "2"}}));
  EXPECT_TRUE(stage->reported.empty());
  EXPECT_TRUE(stage->voice_gone);
}

TEST(Speaker, AVoiceThatCannotOpenIsReportedOnceAndLeftOut) {
  auto stage = std::make_shared<Stage>();
  stage->opening_fails = true;
  auto speaker = stagedSpeaker(stage);
  ASSERT_TRUE(stage->waitFor([&] { return !stage->reported.empty(); }));
  // A line after the failure must neither be kept for a voice nor cause a second report.
  speaker->line("VELLORA");
  speaker.reset();
  EXPECT_EQ(stage->reported, std::vector<std::string>{"vellora: no speech: the voice is not there"});
}

TEST(Speaker, AVoiceThatDoesNotOpenInTimeIsReportedOnceAndLeftOut) {
  auto stage = std::make_shared<Stage>();
  stage->opening_held = true;
  // Taken before the construction, so the measured time cannot come out shorter than the bound the
  // speaker kept.
  const Clock::time_point start = Clock::now();
  auto speaker = stagedSpeaker(stage);
  speaker->line("VELLORA");
  Clock::time_point reported_at;
  ASSERT_TRUE(stage->waitFor([&] {
    // Set anew at each test of the predicate, so it ends as the moment the report was first seen.
    reported_at = Clock::now();
    return !stage->reported.empty();
  }));
  EXPECT_GE(reported_at - start, Speaker::kOpenBound);
  EXPECT_LT(reported_at - start, Speaker::kOpenBound + 2s);
  // Nothing is queued any more; a voice that opens now is closed unused.
  speaker->waitBegins(Wait::answer, "BET?");
  stage->change([](Stage& s) { s.opening_held = false; });
  ASSERT_TRUE(stage->waitFor([&] { return stage->voice_gone; }));
  speaker.reset();
  EXPECT_TRUE(stage->heard.empty());
  EXPECT_EQ(stage->reported, std::vector<std::string>{kUnanswered});
}

// The end waits for a voice as long as it answers in time, and then no longer: the thread that is
// left behind in the voice ends when the voice returns, and says nothing more.
TEST(Speaker, TheEndWaitsForAHungVoiceNoLongerThanTheBound) {
  struct Case {
    const char* name;
    bool opening_held;
    bool saying_held;
    // How long the speaker lives after the events, before its end.
    std::chrono::milliseconds lives;
    std::chrono::milliseconds end_within;
  };
  // The second case has been hung for longer than kLeaveBound before the end comes and gets only
  // 200 ms more: the bound counts from when the voice last answered, not from the destructor.
  const Case cases[] = {
      {"hung in a line", false, true, 0ms, Speaker::kLeaveBound + 500ms},
      {"hung in a line for longer than the bound already", false, true, Speaker::kLeaveBound + 100ms, 200ms},
      {"hung in its opening", true, false, 0ms, Speaker::kLeaveBound + 500ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto stage = std::make_shared<Stage>();
    stage->opening_held = c.opening_held;
    stage->saying_held = c.saying_held;
    auto speaker = stagedSpeaker(stage);
    speaker->line("VELLORA");
    speaker->line("CREDITS 100");
    std::this_thread::sleep_for(c.lives);
    const Clock::time_point end = Clock::now();
    speaker.reset();
    EXPECT_LT(Clock::now() - end, c.end_within);
    // Opened only after the end was measured. It lets the thread left behind return, so that the
    // voice's end can be seen.
    stage->change([](Stage& s) {
      s.opening_held = false;
      s.saying_held = false;
    });
    ASSERT_TRUE(stage->waitFor([&] { return stage->voice_gone; }));
    // The line in flight, when there was one, and nothing after it.
    const std::vector<Utterance> heard_first = {{Kind::line, "VELLORA"}};
    // "CREDITS 100" was queued behind the held line and must be dropped. A voice still held in its
    // opening gets no line at all.
    EXPECT_EQ(stage->heard, c.saying_held ? heard_first : std::vector<Utterance>{});
    EXPECT_TRUE(stage->reported.empty());
  }
}

TEST(Speaker, TheEndWaitsForAVoiceThatAnswersInTime) {
  auto stage = std::make_shared<Stage>();
  // Three lines at 50 ms each take at least 150 ms, and the reset follows at once, so the
  // destructor really has to wait for the queue.
  stage->saying_takes = 50ms;
  auto speaker = stagedSpeaker(stage);
  speaker->line("VELLORA");
  speaker->line("CREDITS 100");
  speaker->waitBegins(Wait::answer, "BET?");
  speaker.reset();
  EXPECT_EQ(stage->heard, (std::vector<Utterance>{
                              {Kind::line, "VELLORA"}, {Kind::line, "CREDITS 100"}, {Kind::line, "BET?"}}));
  EXPECT_TRUE(stage->voice_gone);
}

}  // namespace
}  // namespace vellora::speech
