#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harness/outcome.h"
#include "harness/spawn.h"

struct VTerm;
struct VTermScreen;

namespace vellora::harness {

using namespace std::chrono_literals;

// How to start the program under test.
struct Launch {
  std::vector<std::string> argv;  // argv[0] is the path of the program
  int rows = 30;
  int cols = 80;
  // "YYYY-MM-DD HH:MM:SS": the clock is frozen there (UTC) through libfaketime.
  std::optional<std::string> frozen_time;
  // Written to a pipe that replaces the child's standard input; the pipe is closed after it, so
  // the child sees the end of its input once it has read all of it.
  std::optional<std::string> redirected_stdin;
  // Standard error goes to a pipe that stderrText() reads, instead of the terminal.
  bool capture_stderr = false;
  // "NAME=value", each in place of the default setting of that name (TERM=xterm-256color, the
  // locale, SDL_AUDIODRIVER=dummy, TZ=UTC, PATH, HOME).
  std::vector<std::string> extra_env;
  // The caller's own environment, with TERM=xterm-256color, in place of the defaults: a benchmark
  // measures the program as the caller would run it, with its sound server. extra_env still applies.
  bool inherit_env = false;
  // Names of settings the program must not have at all, defaults included ("TERM").
  std::vector<std::string> unset_env;
  // No terminal at all: the program runs in a session of its own without a controlling terminal,
  // its standard input is /dev/null and its standard output a pipe whose bytes are its output
  // (and fed to the emulator as ever). Standard error is captured.
  bool no_terminal = false;
  // Standard input is a pipe that stays open for queueInput (in place of redirected_stdin).
  bool piped_stdin = false;
  // Every byte of output is kept for output(); off for long runs.
  bool keep_output = true;
};

// One cell of the emulator's screen.
struct Cell {
  std::uint32_t ch = 0;  // the first character, 0 for an empty cell
  int fg = -1;           // palette index 0-255, -1 for the terminal's default, -2 for a direct colour
  int bg = -1;
  bool bold = false;
  bool underline = false;
  bool italic = false;
  bool blink = false;
  bool reverse = false;
};

// The program in a pseudo-terminal of its own, its output fed into a terminal emulator (libvterm)
// so that tests and benchmarks read back characters and colours as a user would see them.
class PtySession {
 public:
  explicit PtySession(const Launch& launch);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Bytes as typed on the keyboard.
  void sendKeys(std::string_view bytes);
  // With piped_stdin: bytes for standard input, written while output is read, as the pipe takes
  // them; and how many are still waiting.
  void queueInput(std::string_view bytes);
  std::size_t inputQueued() const { return input_queue_.size(); }
  // Called with each piece of output once the emulator has taken it in.
  void onOutput(std::function<void(std::string_view)> observer) { on_output_ = std::move(observer); }

  // Reads output (blocking in poll) until the predicate holds or the time is up. On failure the
  // message shows the whole screen.
  Outcome waitFor(const std::function<bool()>& predicate, std::string_view what,
                  std::chrono::milliseconds timeout = 5s);
  // Row `row` (1-30) contains `text`.
  Outcome waitForText(int row, std::string_view text, std::chrono::milliseconds timeout = 5s);
  // The last row that is not empty ends with `prompt` (trailing spaces ignored): the question
  // the program asks, whatever it does with the terminal's own cursor.
  Outcome waitForPrompt(std::string_view prompt, std::chrono::milliseconds timeout = 5s);
  bool atPrompt(std::string_view prompt) const;
  // The rows given (1-based) read exactly as expected, trailing spaces ignored; on failure the
  // message shows the expected and the actual screen.
  Outcome screenMatches(const std::map<int, std::string>& expected_rows) const;
  // Reads output until screenMatches holds or the time is up.
  Outcome waitForScreen(const std::map<int, std::string>& expected_rows,
                        std::chrono::milliseconds timeout = 5s);
  // Waits at most `timeout` for output (or the child's end), writing queued input meanwhile, and
  // reads what there is; false when nothing came.
  bool pump(std::chrono::milliseconds timeout);

  // The text of a row, 1-based, as UTF-8 with trailing spaces removed.
  std::string rowText(int row) const;
  // The character at a cell, 1-based, as UTF-8 ("" for an empty cell).
  std::string charAt(int row, int col) const;
  Cell cellAt(int row, int col) const;
  // The foreground colour of a cell as one of the terminal's 16 standard colours 0-15 (-1 for the
  // terminal's default). On a 256-colour terminal the game shows its colours with fixed indexes
  // (19 for its blue, 130 for its brown ...): each of those counts as the standard colour it
  // stands for, so that a test asks for the same colour whatever the terminal type. Any other
  // index is given as it is.
  int colourAt(int row, int col) const;
  // The background of a cell, read as colourAt reads the foreground (16, the true black, is 0).
  int backgroundAt(int row, int col) const;
  // The palette index the terminal was given, 0-255 (-1 for the default, -2 for a direct colour).
  int colourIndexAt(int row, int col) const;
  int backgroundIndexAt(int row, int col) const;
  // Whether the cell is drawn bold (how 8-colour terminals show the bright half).
  bool boldAt(int row, int col) const;
  // The cursor, 1-based.
  int cursorRow() const;
  int cursorCol() const;
  // The lowest row that is not empty (1 when the screen is blank).
  int lastUsedRow() const;
  // The whole screen, one numbered row per line.
  std::string screenDump() const;

  bool altScreen() const { return alt_screen_; }
  // The rows of the alternate screen as they were when the program last left it (empty before).
  const std::vector<std::string>& lastAlternateScreen() const { return last_alternate_screen_; }
  std::string lastAlternateScreenDump() const;
  int bellCount() const { return bell_count_; }
  // Every byte the program wrote to the terminal so far (with keep_output).
  const std::string& output() const { return output_; }
  // Just before the program was started.
  std::chrono::steady_clock::time_point started() const { return started_; }
  // What the child wrote to standard error (with capture_stderr), read up to now.
  const std::string& stderrText() const { return stderr_text_; }

  // Changes the window size as a terminal window would: the emulator and the pty, which sends
  // SIGWINCH to the child.
  void resize(int rows, int cols);
  void sendSignal(int signal_number);
  // Closes the master side: the terminal goes away.
  void hangUp();
  // Waits for the child to end, reading its output meanwhile.
  ExitStatus waitExit(std::chrono::milliseconds timeout = 5s);
  bool ended() const { return child_.exitStatus().has_value(); }

  // The terminal modes as they were before the child started, and as they are now.
  const termios& modesAtStart() const { return modes_at_start_; }
  termios modesNow() const;

  pid_t pid() const { return child_.pid(); }

 private:
  void feed(const char* bytes, std::size_t length);
  void writeQueuedInput();
  void answerQueries();
  void reapIfEnded();
  void drainStderr();

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_fd_ = -1;
  int slave_fd_ = -1;
  int stderr_fd_ = -1;
  int stdin_fd_ = -1;
  Child child_;
  int rows_ = 30;
  int cols_ = 80;
  bool alt_screen_ = false;
  bool output_closed_ = false;
  bool keep_output_ = true;
  int bell_count_ = 0;
  std::chrono::steady_clock::time_point started_{};
  std::string output_;
  std::string input_queue_;
  std::function<void(std::string_view)> on_output_;
  std::vector<std::string> last_alternate_screen_;
  std::string stderr_text_;
  termios modes_at_start_{};

  friend struct VTermHooks;
};

// The rows given (1-based) of `rows` read exactly as expected, trailing spaces ignored; on failure
// the message shows the expected and the actual rows.
Outcome rowsMatch(const std::vector<std::string>& rows, const std::map<int, std::string>& expected_rows);

// The terminal modes that matter to a shell: flags, control characters and speeds.
Outcome sameModes(const termios& before, const termios& after);

}  // namespace vellora::harness
