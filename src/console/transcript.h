#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vellora {

class TextScreen;

// Where the transcript goes: the game as spoken lines, for players who cannot see the screen. A
// front end that offers one (a terminal's line mode, speech, a page's reader) gets every event below
// on the game's thread, in order; none of them may block for long or touch the console.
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
class TranscriptSink {
 public:
  // What the game waits for.
  enum class Wait : std::uint8_t {
    answer,  // a line typed on the line editor and entered with Enter
    key,     // one key, any key: a pause or the end-of-run prompt
  };

  virtual ~TranscriptSink() = default;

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
};

}  // namespace vellora
