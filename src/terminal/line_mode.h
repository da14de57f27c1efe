#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "keyboard/keys.h"
#include "console/seams.h"
#include "core/source_location.h"
#include "transcript/transcript.h"
#include "front_end/native_front_end.h"

namespace vellora::terminal {

// The terminal's line mode (--screen-reader): no full-screen drawing and no escape sequences, only
// the transcript of the game as plain UTF-8 lines on standard output, which may be a terminal, a
// pipe or a file. A question is written with the answer echoed after it as a plain line editor
// echoes it (a character taken back is BS SP BS), and a refused key writes BEL. Keys come from the
// terminal on standard input with the same key decoding as the full-screen game; when standard
// input is redirected, the program reads the answers from it and no terminal is needed at all.
class LineMode : public NativeFrontEnd, public Display, public KeySource, public TranscriptSink {
 public:
  // When standard input is a terminal, checks that its keyboard can be read (a known terminal
  // type), taking nothing over yet, and throws StartupError otherwise; when it is not, takes no
  // keyboard.
  explicit LineMode(const FrontEndSettings& settings = {});
  // Writes to `out_fd` and reads keys from the terminal `in_fd` (or none, -1): descriptors the
  // caller keeps open. For the tests.
  LineMode(int in_fd, int out_fd);
  ~LineMode() override;
  LineMode(const LineMode&) = delete;
  LineMode& operator=(const LineMode&) = delete;

  // Display: the screen itself is not shown; the transcript tells it.
  void open(std::source_location where) override;
  void present(const TextScreen& screen) override;
  void bell() override;

  // KeySource: the terminal's keyboard.
  Key waitKey() override;
  bool keyWaiting() override;
  void discardTypeahead() override;

  // FrontEnd.
  Display& display() override { return *this; }
  KeySource& keys() override { return *this; }
  bool isOpen() const override;
  // Ends a line left open and gives the keyboard's modes back.
  void close() override;
  void emergencyRestore() noexcept override;
  void requestStop(int signal_number) override;
  TranscriptSink* transcript() override { return this; }

  // TranscriptSink: the lines as written.
  void line(std::string_view text) override;
  void waitBegins(Wait wait, std::string_view prompt) override;
  void answerEdited(std::string_view answer) override;
  void waitEnds(std::string_view line) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// What the line mode writes to go from the echoed answer `shown` to `answer`: BS SP BS for each
// character taken back past their common start, then the rest of the new answer. Both are UTF-8;
// characters, not bytes, are taken back.
std::string echoChange(std::string_view shown, std::string_view answer);

}  // namespace vellora::terminal
