#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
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

// Where utterances are said. Opened, called and destroyed on the speaker's thread only, one call
// at a time; a call may block, even for ever: the program may then end while the thread is still
// in it, so a voice keeps to itself everything it uses.
class Voice {
 public:
  virtual ~Voice() = default;
  virtual void say(const Utterance& utterance) = 0;
};

// A voice as it was opened: the voice, or one line that says why there is none.
struct VoiceOpening {
  std::unique_ptr<Voice> voice;
  std::string failure;
};

// Where a voice comes from. `open` is called on the speaker's thread, with the signal mask of the
// thread that made the speaker, and may block as a voice's calls may; `unanswered` is the line that
// says why there is no voice when it has not returned in time.
struct VoiceSource {
  std::function<VoiceOpening()> open;
  std::string unanswered;
};

// The transcript as it is heard: every line and every question said once, in order, and the typed
// answer echoed key by key as a screen reader echoes a line editor. The line that ends a wait is
// not said again: its question and its keys have been heard already.
//
// The events come on the game's thread and return at once; a thread of the speaker's own opens
// the voice and hands it the utterances, so a slow or hung voice never holds up the game. What is
// said while the voice opens waits for it. The destructor hands over everything still queued, but
// waits for no call of the voice longer than kLeaveBound; a thread still in one is left behind.
class Speaker final : public TranscriptListener {
 public:
  // How long a voice has to open before the speaker gives up on it. A speech server that runs
  // answers within milliseconds, and one started for the session (speech-dispatcher starts its
  // output modules before it listens) within a fraction of a second; the title and the first
  // question, held meanwhile, are then still what the screen shows. Longer, the server has hung.
  static constexpr std::chrono::milliseconds kOpenBound{2000};
  // How long the end waits for speech in flight: for no call of the voice past this long from its
  // start, and for all of them together no longer than this. A line handed to a speech server that
  // works returns within milliseconds, so only a hung one takes it; much more, and a player closing
  // the window would notice.
  static constexpr std::chrono::milliseconds kLeaveBound{500};

  // Reports, once, why there is no voice: one line.
  using Report = std::function<void(const std::string& line)>;

  // A voice opened already.
  explicit Speaker(std::unique_ptr<Voice> voice);
  // A voice opened by `source` on the speaker's thread. When it cannot be opened, or has not been
  // within kOpenBound, `report` is given the reason (on one of the speaker's threads) and nothing
  // is said: what was queued is dropped, and nothing more is queued.
  Speaker(VoiceSource source, Report report);
  ~Speaker() override;
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;

  void line(std::string_view text) override;
  void waitBegins(Wait wait, std::string_view prompt) override;
  void answerEdited(std::string_view answer) override;
  void waitEnds(std::string_view line) override;

 private:
  // What the speaker's threads share: kept by each of them, so that a thread left behind in a call
  // of the voice touches nothing that goes with the speaker.
  struct State;

  void queue(Utterance::Kind kind, std::string_view text);
  static void speak(std::shared_ptr<State> state, std::function<VoiceOpening()> open,
                    std::unique_ptr<Voice> voice, Report report);
  static void watchOpening(std::shared_ptr<State> state, std::chrono::steady_clock::time_point deadline,
                           std::string unanswered, Report report);

  // The game thread's: the answer as last heard.
  std::string answer_;

  std::shared_ptr<State> state_;
  // Opens the voice (when it is not open yet) and hands it the utterances.
  std::thread voice_thread_;
  // Gives up on an opening that takes longer than kOpenBound; never blocks anywhere else.
  std::thread open_watch_;
};

}  // namespace vellora::speech
