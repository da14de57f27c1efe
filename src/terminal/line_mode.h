#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/source_location.h"
#include "front_end/native_front_end.h"
#include "terminal/terminal_port.h"
#include "transcript/transcript.h"

namespace vellora::terminal {

// The terminal's line mode (--screen-reader): no full-screen drawing and no escape sequences, only
// the transcript of the game as plain UTF-8 lines on standard output, which may be a terminal, a
// pipe or a file. A question is written with the answer echoed after it as a plain line editor
// echoes it (a character taken back is BS SP BS), and the bell (a refused key, a win, an ace)
// writes BEL after the lines before it. Keys come from the terminal on standard input with the same
// key decoding as the full-screen game; when standard input is redirected, the program reads the
// answers from it and no terminal is needed at all.
class LineMode final : public TerminalPort, private TranscriptListener {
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

  // What it shows: the transcript's lines.
  TranscriptListener* listener() override { return this; }
  bool isOpen() const override;
  // Ends a line left open and gives the keyboard's modes back.
  void close() override;
  void emergencyRestore() noexcept override;

 private:
  // Port: the screen itself is not shown, the transcript tells it, and rings the bell in its place
  // among the lines.
  void openDisplay(std::source_location where) override;
  void draw(const TextScreen& /*screen*/) override {}
  void ringBell() override {}

  // TranscriptListener: the lines as written.
  void line(std::string_view text) override;
  void waitBegins(Wait wait, std::string_view prompt) override;
  void answerEdited(std::string_view answer) override;
  void waitEnds(std::string_view line) override;
  void bellRings() override;

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// What the line mode writes to go from the echoed answer `shown` to `answer`: BS SP BS for each
// character taken back past their common start, then the rest of the new answer. Both are UTF-8;
// characters, not bytes, are taken back.
std::string echoChange(std::string_view shown, std::string_view answer);

}  // namespace vellora::terminal
