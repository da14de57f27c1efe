#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "screen/text_screen.h"

namespace vellora {

// Where the transcript goes: the game as spoken lines, for players who cannot see the screen. A
// front end that offers one (a terminal's line mode, speech, a page's reader) gets every event below
// on the game's thread, in order; none of them may block for long, throw or touch the console.
//
// Every line and prompt is UTF-8 with single spaces, no leading or trailing ones, and no control
// codes.
// Every line of the transcript arrives exactly once: through line(), or, for the line a wait stands
// on, through waitEnds(). At a wait, everything the screen shows has already arrived.
//
// A question goes
//     waitBegins(answer, "BET?")  answerEdited("2")  answerEdited("25")  waitEnds("BET? 25")
// and a pause
//     waitBegins(key, "Press any key to continue . . .")  waitEnds("Press any key to continue . . .")
// A line() can come while a question waits (Ctrl-T shows the function-key line); waitBegins() and
// answerEdited() then follow again with the question and the answer as they stand, so a front end
// that writes the question on a line of its own can simply write it anew.
class TranscriptListener {
 public:
  // What the game waits for.
  enum class Wait : std::uint8_t {
    answer,  // a line typed on the line editor and entered with Enter
    key,     // one key, any key: a pause or the end-of-run prompt
  };

  virtual ~TranscriptListener() = default;

  // A finished line.
  virtual void line(std::string_view text) = 0;
  // The game now waits. `prompt` is the question ("BET?", with no answer yet) or the pause's text;
  // it is the transcript's last line until the wait ends.
  virtual void waitBegins(Wait wait, std::string_view prompt) = 0;
  // The answer as it now stands, after each key that changed it (it may be empty). The text is as
  // typed: its spaces are kept.
  virtual void answerEdited(std::string_view answer) = 0;
  // The wait is over (the answer entered, the key pressed, or the game broken off while it waited).
  // `line` is the wait's finished line: the question and its answer as one line ("BET? 25"), or the
  // pause's text.
  virtual void waitEnds(std::string_view line) = 0;
  // The console's bell rang (a win, an ace, a refused key), in its place among the lines: every
  // line the screen showed before it has arrived. A listener that hears the bell some other way
  // (a window rings it itself) leaves this alone.
  virtual void bellRings() {}
};

}  // namespace vellora

namespace vellora {

// The transcript of the game: what the screen shows, turned into spoken lines for a
// TranscriptListener. It reads the screen only when the screen is shown (whenever the game is about to
// wait) and when the bell rings, as a player looking at it would, and changes nothing: not the
// screen, not the game, not its timing.
//
// A row is spoken as one line, trimmed and with runs of spaces folded, when its text differs from
// what the listener last heard on that row; rows are read top to bottom, which is the order the
// game writes them. A cleared screen makes every row new again; a scroll moves what was heard
// along with the rows. Rows of nothing but block, shade and box-drawing glyphs (art) and blank
// rows are silent. The rows a wait stands on are left to the wait: the question or the pause's
// text before the cursor is the wait's prompt, and with the answer it becomes the wait's line.
class Transcript {
 public:
  void setListener(TranscriptListener* listener) { listener_ = listener; }

  // The screen as it is shown now: speaks the rows that changed since they were last heard.
  void show(const TextScreen& screen);
  // The bell rings with the screen as it stands: the rows that changed are spoken first.
  void bellRings(const TextScreen& screen);

  // A question or a pause's text is about to be written at the screen cursor: the wait that follows
  // stands on the rows from here on. Without it, a wait stands on the cursor's row alone.
  void promptBegins(const TextScreen& screen);

  // The line editor starts at the screen cursor; what stands before it is the question.
  void answerBegins(const TextScreen& screen);
  // The answer as it now stands (code page 437, as typed); speaks nothing when it did not change.
  void answerEdited(std::string_view answer);
  // The answer is entered, or the question was broken off: the question and its answer become the
  // wait's line. The screen cursor stands at the end of the answer.
  void answerEnds(const TextScreen& screen);

  // One key is awaited at the cursor; what stands before it is the prompt.
  void keyWaitBegins(const TextScreen& screen);
  void keyWaitEnds(const TextScreen& screen);

  // A text written on the row where the last wait ended (the break's report after the answer):
  // spoken as a line of its own, as the row already read out up to it.
  void appended(const TextScreen& screen, std::string_view text);

  // The spoken form of a row or a text in code page 437: UTF-8, trimmed, spaces folded; empty for a
  // blank row or one of art alone.
  static std::string spoken(std::string_view cp437_text);

 private:
  // Follows the clears and scrolls since the screen was last read.
  void follow(const TextScreen& screen);
  // Speaks the changed rows, leaving out the rows of an open wait; with `ask_again`, an open
  // question is then given again below them.
  void speakRows(const TextScreen& screen, bool ask_again);
  void beginWait(const TextScreen& screen, TranscriptListener::Wait wait);
  void endWait(const TextScreen& screen, std::string_view line);
  bool ownedByWait(int row) const;

  TranscriptListener* listener_ = nullptr;
  // What the listener last heard on each row, in its spoken form (index 0 is row 1).
  std::array<std::string, TextScreen::kRows> heard_{};
  std::uint64_t clears_ = 0;
  std::uint64_t scrolls_ = 0;

  enum class Waiting : std::uint8_t { no, answer, key };
  Waiting waiting_ = Waiting::no;
  // Rows are moved along by scrolls. 0: none.
  int prompt_row_ = 0;      // where the coming wait's prompt starts
  int wait_first_row_ = 0;  // the rows the open wait stands on
  int wait_last_row_ = 0;
  int last_wait_row_ = 0;  // the last row of the wait that ended last
  std::string question_;   // the text before the cursor on the wait's rows, code page 437
  std::string prompt_;     // its spoken form
  std::string answer_;     // the answer as it stands, code page 437
};

// One wait of the game in the transcript, from its start to however it is left (its key or answer,
// a break, the end of the input, a stop): the wait ends with the screen as it then stands.
class TranscriptWait {
 public:
  TranscriptWait(Transcript& transcript, const TextScreen& screen, TranscriptListener::Wait wait)
      : transcript_(transcript), screen_(screen), wait_(wait) {
    if (wait_ == TranscriptListener::Wait::answer) {
      transcript_.answerBegins(screen_);
    } else {
      transcript_.keyWaitBegins(screen_);
    }
  }
  ~TranscriptWait() {
    if (wait_ == TranscriptListener::Wait::answer) {
      transcript_.answerEnds(screen_);
    } else {
      transcript_.keyWaitEnds(screen_);
    }
  }
  TranscriptWait(const TranscriptWait&) = delete;
  TranscriptWait& operator=(const TranscriptWait&) = delete;

 private:
  Transcript& transcript_;
  const TextScreen& screen_;
  TranscriptListener::Wait wait_;
};

}  // namespace vellora
