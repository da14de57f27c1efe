#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "transcript/transcript.h"

namespace vellora::speech {

// One thing for a voice to say.
struct Utterance {
  enum class Kind : std::uint8_t {
    line,    // a line of the transcript or a question: said in full, after everything before it
    answer,  // the answer as it now stands, after an edit other than one more character
    key,     // one character just typed: said as a character is spelled
  };
  Kind kind = Kind::line;
  std::string text;

  friend bool operator==(const Utterance&, const Utterance&) = default;
};

// Where utterances are said. Called on the speaker's thread only, one at a time; may block.
class Voice {
 public:
  virtual ~Voice() = default;
  virtual void say(const Utterance& utterance) = 0;
};

// The transcript as it is heard: every line and every question said once, in order, and the typed
// answer echoed key by key as a screen reader echoes a line editor. The line that ends a wait is
// not said again: its question and its keys have been heard already.
//
// The events come on the game's thread and return at once; a thread of the speaker's own hands
// the utterances to the voice, so a slow voice never holds up the game. The destructor hands over
// everything still queued, then joins.
class Speaker final : public TranscriptSink {
 public:
  explicit Speaker(std::unique_ptr<Voice> voice);
  ~Speaker() override;
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;

  void line(std::string_view text) override;
  void waitBegins(Wait wait, std::string_view prompt) override;
  void answerEdited(std::string_view answer) override;
  void waitEnds(std::string_view line) override;

 private:
  void queue(Utterance::Kind kind, std::string_view text);
  void speak();

  std::unique_ptr<Voice> voice_;
  // The game thread's: the answer as last heard.
  std::string answer_;

  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<Utterance> queue_;
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace vellora::speech
