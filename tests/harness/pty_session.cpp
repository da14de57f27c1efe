/*
 * Runs a program on a pseudo-terminal, or on plain pipes, and feeds what it writes to libvterm, so
 * that callers can ask for text, colours and the cursor. The constructor sets up the emulator, the
 * pty and the child's descriptors before it starts the child. After that, output is read only in
 * pump, which the waiting methods call in a loop; pump hands the bytes to feed, which updates the
 * emulator and sends its replies back to the program. The screen readers query the emulator alone,
 * so they show nothing newer than the last pump.
 */
#include "harness/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "terminal/palette.h"
#include "text/utf8.h"

namespace vellora::harness {

namespace {

constexpr std::string_view kLeaveAlternateScreen = "\x1b[?1049l";
constexpr const char* kFakeTimeLibrary = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// Reads errno, so it has to be called directly after the call that failed.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::string rtrim(std::string text) {
  while (!text.empty() && text.back() == ' ') {
    text.pop_back();
  }
  return text;
}

// The default test comes first because a default colour also carries a concrete value in libvterm;
// tested later, it would come out as an index or as -2.
int paletteIndex(const VTermColor& colour, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return -1;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    return colour.indexed.idx;
  }
  return -2;  // a direct RGB colour, which the game never asks for
}

// The standard colours (ANSI numbering, which swaps blue and red, cyan and brown) that stand for the
// game's colours 0-15 on 16-colour terminals.
constexpr int kStandard[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// A 256-colour index the game gives one of its colours, as that colour's standard one.
int standardColour(int index) {
  // The position in the table is the game's colour number: an index found at position 1 gives
  // kStandard[1] = 4, one at position 6 gives 3. An index that is not in the table comes back
  // unchanged.
  const auto& fixed = terminal::kFixed256Colors;
  const auto found = std::find(fixed.begin(), fixed.end(), index);
  return found == fixed.end() ? index : kStandard[found - fixed.begin()];
}

}  // namespace

// Static functions, because libvterm takes plain C callbacks. `user` is the session given to
// vterm_screen_set_callbacks, and PtySession names this struct a friend so that it can reach the
// private fields.
struct VTermHooks {
  static int setTermProp(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_ALTSCREEN) {
      static_cast<PtySession*>(user)->alt_screen_ = value->boolean != 0;
    }
    // libvterm keeps a property change only if the callback returns non-zero, so properties not
    // tracked here are accepted too.
    return 1;
  }
  static int bell(void* user) {
    ++static_cast<PtySession*>(user)->bell_count_;
    return 1;
  }
};

namespace {
// Value-initialised and then filled in by name: the callbacks a newer libvterm adds (sb_clear in 0.3)
// stay null.
const VTermScreenCallbacks kScreenCallbacks = [] {
  VTermScreenCallbacks callbacks{};
  callbacks.settermprop = &VTermHooks::setTermProp;
  callbacks.bell = &VTermHooks::bell;
  return callbacks;
}();
}  // namespace

PtySession::PtySession(const Launch& launch)
    : rows_(launch.rows), cols_(launch.cols), keep_output_(launch.keep_output) {
  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  // Without an alternate buffer libvterm refuses the switch, alt_screen_ would stay false and feed
  // would never keep a copy of the screen.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);

  // The pty gets its size as it is opened, so the program finds the emulator's dimensions from its
  // first query on.
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(cols_);
  if (openpty(&master_fd_, &slave_fd_, nullptr, nullptr, &size) != 0) {
    fail("openpty");
  }
  // The child must not inherit these descriptors: a copy of the master side would keep the
  // terminal alive after hangUp has closed ours.
  fcntl(master_fd_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_fd_, F_SETFD, FD_CLOEXEC);
  // With O_NONBLOCK a full terminal input gives sendKeys EAGAIN, which it handles by polling,
  // instead of blocking the write.
  fcntl(master_fd_, F_SETFL, fcntl(master_fd_, F_GETFL) | O_NONBLOCK);
  tcgetattr(slave_fd_, &modes_at_start_);

  Command command;
  command.argv = launch.argv;
  command.inherit_environment = false;
  command.environment = {
      "TERM=xterm-256color", "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "SDL_AUDIODRIVER=dummy", "TZ=UTC",
      "PATH=/usr/bin:/bin",  "HOME=/tmp"};
  if (launch.inherit_env) {
    command.inherit_environment = true;
    command.environment = {"TERM=xterm-256color"};
  }
  if (launch.frozen_time) {
    // The sanitizer runtime wants to be loaded first; libfaketime only wraps time calls, so the
    // order does not matter here.
    command.environment.push_back(std::string("LD_PRELOAD=") + kFakeTimeLibrary);
    command.environment.push_back("FAKETIME=" + *launch.frozen_time);
    // The monotonic clock keeps running, so timeouts measured with it still pass in the child
    // while the date stands still.
    command.environment.push_back("FAKETIME_DONT_FAKE_MONOTONIC=1");
    command.environment.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  }
  // The test command's leak suppressions (for the sound libraries) apply to the game as well.
  if (const char* lsan = std::getenv("LSAN_OPTIONS"); lsan != nullptr && !launch.inherit_env) {
    command.environment.push_back(std::string("LSAN_OPTIONS=") + lsan);
  }
  command.environment.insert(command.environment.end(), launch.extra_env.begin(), launch.extra_env.end());
  command.unset = launch.unset_env;

  // Declared out here because the read end has to stay open until the child has been started
  // further down.
  Fd redirected_stdin;
  if (launch.redirected_stdin) {
    // Small enough for the pipe's buffer, so it can be written in full before the child runs.
    int stdin_pipe[2] = {-1, -1};
    // If the child inherited the write end, it would hold its own input open and never see the end
    // of it.
    if (pipe2(stdin_pipe, O_CLOEXEC) != 0) {
      fail("pipe");
    }
    redirected_stdin.reset(stdin_pipe[0]);
    const Fd writer(stdin_pipe[1]);
    const std::string& bytes = *launch.redirected_stdin;
    // Nothing reads the pipe yet, so input larger than its capacity would block here for good.
    if (write(writer.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      fail("write to the input pipe");
    }
    command.fds[0] = Redirect::fd(redirected_stdin.get());
  } else if (launch.piped_stdin) {
    command.fds[0] = Redirect::pipeToChild();
  }
  if (launch.capture_stderr || launch.no_terminal) {
    command.fds[2] = Redirect::pipeFromChild();
  }
  if (launch.no_terminal) {
    // A session of its own has no controlling terminal, so /dev/tty cannot be opened either. What
    // the program writes to standard output is read where the terminal's output would be.
    command.new_session = true;
    // try_emplace leaves a redirect chosen above in place, so redirected_stdin and piped_stdin
    // also work without a terminal; /dev/null is only the fallback.
    command.fds.try_emplace(0, Redirect::null());
    command.fds[1] = Redirect::pipeFromChild();
  } else {
    command.terminal = slave_fd_;
  }

  started_ = std::chrono::steady_clock::now();
  child_ = Child(command);
  if (launch.piped_stdin) {
    // release() passes the descriptor to the session, whose destructor closes it.
    stdin_fd_ = child_.takePipe(0).release();
    fcntl(stdin_fd_, F_SETFL, fcntl(stdin_fd_, F_GETFL) | O_NONBLOCK);
  }
  if (Fd errors = child_.takePipe(2)) {
    stderr_fd_ = errors.release();
    fcntl(stderr_fd_, F_SETFL, fcntl(stderr_fd_, F_GETFL) | O_NONBLOCK);
  }
  if (launch.no_terminal) {
    // The output pipe takes the place of the master side, so pump and feed work the same with and
    // without a terminal. The slave side stays open, unused by the child.
    close(master_fd_);
    master_fd_ = child_.takePipe(1).release();
    fcntl(master_fd_, F_SETFL, fcntl(master_fd_, F_GETFL) | O_NONBLOCK);
  }
}

PtySession::~PtySession() {
  // The child is stopped first, while its terminal and pipes still exist; then the descriptors are
  // closed and the emulator is freed.
  child_.stop(SIGKILL);
  for (int fd : {master_fd_, slave_fd_, stderr_fd_, stdin_fd_}) {
    if (fd >= 0) {
      close(fd);
    }
  }
  vterm_free(vt_);
}

// Repeats until all bytes are written, since one write may take only part of them. A full buffer
// is waited on for up to a second at a time, EINTR simply tries again, and any other error drops
// the rest. After hangUp it does nothing.
void PtySession::sendKeys(std::string_view bytes) {
  while (!bytes.empty() && master_fd_ >= 0) {
    ssize_t written = write(master_fd_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EAGAIN) {
      pollfd out{master_fd_, POLLOUT, 0};
      poll(&out, 1, 1000);
    } else if (written < 0 && errno != EINTR) {
      return;
    }
  }
}

// Writes at once what the pipe will take; the rest goes out from pump whenever the pipe has room.
void PtySession::queueInput(std::string_view bytes) {
  input_queue_.append(bytes);
  writeQueuedInput();
}

void PtySession::writeQueuedInput() {
  if (stdin_fd_ < 0 || input_queue_.empty()) {
    return;
  }
  // The pipe may take only part: with 100000 bytes queued and 65536 accepted, 34464 stay for the
  // next call.
  const ssize_t put = write(stdin_fd_, input_queue_.data(), input_queue_.size());
  if (put > 0) {
    input_queue_.erase(0, static_cast<std::size_t>(put));
  } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
    input_queue_.clear();  // the program closed its input: nothing more can reach it
  }
}

// Passes a chunk to the emulator in pieces, cut just before each leave sequence. For "bye", the
// 8-byte sequence and "$ ", the first write is 3 bytes, then the rows are copied, and the last
// write takes the other 10.
void PtySession::feed(const char* bytes, std::size_t length) {
  if (keep_output_) {
    output_.append(bytes, length);
  }
  // Leaving the alternate screen wipes what the program showed there; keep a copy of it first.
  const std::string_view chunk(bytes, length);
  std::size_t done = 0;
  for (std::size_t leave = chunk.find(kLeaveAlternateScreen); leave != std::string_view::npos;
       leave = chunk.find(kLeaveAlternateScreen, leave + 1)) {
    vterm_input_write(vt_, bytes + done, leave - done);
    done = leave;
    // A leave sequence sent while the main screen is showing must not replace the copy saved
    // earlier.
    if (alt_screen_) {
      last_alternate_screen_.clear();
      for (int row = 1; row <= rows_; ++row) {
        last_alternate_screen_.push_back(rowText(row));
      }
    }
  }
  vterm_input_write(vt_, bytes + done, length - done);
  // Replies go out only after the whole chunk is in the emulator, and the observer runs last, so
  // it sees the updated screen.
  answerQueries();
  if (on_output_) {
    on_output_(chunk);
  }
}

void PtySession::answerQueries() {
  char reply[256];
  std::size_t length = 0;
  // Replies longer than the buffer come in pieces: 300 bytes are sent as 256 and then 44.
  while ((length = vterm_output_read(vt_, reply, sizeof reply)) > 0) {
    sendKeys(std::string_view(reply, length));
  }
}

void PtySession::drainStderr() {
  if (stderr_fd_ < 0) {
    return;
  }
  char buffer[4096];
  ssize_t got = 0;
  // The descriptor is non-blocking, so the loop ends when the pipe is empty for now as well as at
  // its end.
  while ((got = read(stderr_fd_, buffer, sizeof buffer)) > 0) {
    stderr_text_.append(buffer, static_cast<std::size_t>(got));
  }
}

void PtySession::reapIfEnded() {
  child_.wait(0ms);
}

// One round of reading. Returns true as soon as output, error text or the child's end has come in,
// so that a waiter can check its condition again.
bool PtySession::pump(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const bool writing = stdin_fd_ >= 0 && !input_queue_.empty();
    // poll skips entries with a negative descriptor. The input pipe is watched only while bytes
    // are queued, as an idle pipe with room would wake poll every time.
    pollfd fds[4] = {{output_closed_ ? -1 : master_fd_, POLLIN, 0},
                     {child_.exitStatus() ? -1 : child_.pidfd(), POLLIN, 0},
                     {stderr_fd_, POLLIN, 0},
                     {writing ? stdin_fd_ : -1, POLLOUT, 0}};
    // Once the child has ended, only what it already wrote is left to read: no waiting.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The time left is rounded up, so 0.4 ms waits 1 ms instead of giving up early. It is held at
    // 0 or more because a negative timeout makes poll wait without limit.
    const int ready =
        poll(fds, 4, child_.exitStatus() ? 0 : static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return false;
    }
    // Any event counts, errors included: if the reader is gone, the write fails and the queue is
    // emptied.
    if (fds[3].revents != 0) {
      writeQueuedInput();
    }
    bool progressed = false;
    // POLLIN is tested before POLLHUP because both can be set at once; the output counts as closed
    // only when nothing is left to read.
    if (fds[0].revents & POLLIN) {
      char buffer[8192];
      ssize_t got = read(master_fd_, buffer, sizeof buffer);
      if (got > 0) {
        feed(buffer, static_cast<std::size_t>(got));
        progressed = true;
      } else if (got == 0) {
        output_closed_ = true;  // the output pipe of a program without a terminal, at its end
      }
    } else if (fds[0].revents & POLLHUP) {
      // Takes the descriptor out of later polls, where the lasting POLLHUP would end each wait at
      // once.
      output_closed_ = true;
    }
    if (fds[2].revents & (POLLIN | POLLHUP)) {
      std::size_t before = stderr_text_.size();
      drainStderr();
      // A closed pipe stays ready for ever, so only new text counts as progress; otherwise the
      // loop in waitExit that pumps until nothing comes would not end.
      progressed = progressed || stderr_text_.size() != before;
    }
    if (fds[1].revents & POLLIN) {
      reapIfEnded();
      progressed = true;
    }
    // Room for more input alone is no news: wait on for output until the time is up.
    if (progressed || child_.exitStatus() || std::chrono::steady_clock::now() >= deadline) {
      return progressed;
    }
  }
}

Outcome PtySession::waitFor(const std::function<bool()>& predicate, std::string_view what,
                            std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // Checked before any reading, so a condition that already holds succeeds even with a timeout
    // of 0.
    if (predicate()) {
      return Outcome::success();
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      break;
    }
    // duration_cast cuts off fractions: 0.4 ms left would become 0, and the extra millisecond
    // keeps pump from returning at once again and again.
    bool progressed = pump(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) + 1ms);
    // A pump without progress is no reason to stop while the child still runs; it may write later.
    if (!progressed && child_.exitStatus()) {
      // The child is gone and everything it wrote has been read.
      if (predicate()) {
        return Outcome::success();
      }
      break;
    }
  }
  Outcome result = Outcome::failure({});
  result << "waited " << timeout.count() << " ms for: " << what;
  if (const auto& exit = child_.exitStatus()) {
    result << "\n(the program had ended with status " << exit->code
           << (exit->by_signal ? ", by a signal" : "") << ")";
  }
  result << "\nscreen:\n" << screenDump();
  if (!stderr_text_.empty()) {
    result << "standard error:\n" << stderr_text_;
  }
  return result;
}

Outcome PtySession::waitForText(int row, std::string_view text, std::chrono::milliseconds timeout) {
  std::ostringstream what;
  what << "row " << row << " to contain \"" << text << "\"";
  return waitFor([&] { return rowText(row).find(text) != std::string::npos; }, what.str(), timeout);
}

Outcome PtySession::waitForPrompt(std::string_view prompt, std::chrono::milliseconds timeout) {
  std::ostringstream what;
  what << "the last row written to end with \"" << prompt << "\"";
  return waitFor([&] { return atPrompt(prompt); }, what.str(), timeout);
}

bool PtySession::atPrompt(std::string_view prompt) const {
  // rowText drops trailing spaces, so the prompt has to lose them too: "Name? " is looked for as
  // "Name?".
  const std::string wanted = rtrim(std::string(prompt));
  const std::string row = rowText(lastUsedRow());
  // The length is compared first, since the subtraction would wrap around on a row shorter than
  // the prompt.
  return row.size() >= wanted.size() && row.compare(row.size() - wanted.size(), wanted.size(), wanted) == 0;
}

int PtySession::lastUsedRow() const {
  int row = rows_;
  while (row > 1 && rowText(row).empty()) {
    --row;
  }
  return row;
}

Outcome PtySession::screenMatches(const std::map<int, std::string>& expected_rows) const {
  std::vector<std::string> rows;
  for (int row = 1; row <= rows_; ++row) {
    rows.push_back(rowText(row));
  }
  return rowsMatch(rows, expected_rows);
}

Outcome PtySession::waitForScreen(const std::map<int, std::string>& expected_rows,
                                  std::chrono::milliseconds timeout) {
  if (waitFor([&] { return static_cast<bool>(screenMatches(expected_rows)); }, "the screen", timeout)) {
    return Outcome::success();
  }
  // Compares once more to get the message with expected and actual rows, which says more than the
  // one from waitFor.
  Outcome result = screenMatches(expected_rows);
  result << "(after waiting " << timeout.count() << " ms)\n";
  return result;
}

Outcome rowsMatch(const std::vector<std::string>& rows, const std::map<int, std::string>& expected_rows) {
  // A row outside the range reads as a fixed text, so expecting row 31 of 30 is reported as a
  // difference and never indexes past the end.
  auto actual = [&](int row) {
    return row >= 1 && row <= static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(row - 1)]
                                                            : std::string("(no such row)");
  };
  bool same = true;
  for (const auto& [row, text] : expected_rows) {
    // Only the expected text is trimmed, so `rows` must come without trailing spaces, as rowText
    // gives them.
    same = same && actual(row) == rtrim(text);
  }
  if (same) {
    return Outcome::success();
  }
  // The listing runs on to the highest expected row: 30 rows and an expected row 32 print 32
  // lines.
  const int count =
      std::max(static_cast<int>(rows.size()), expected_rows.empty() ? 0 : expected_rows.rbegin()->first);
  std::ostringstream out;
  out << "expected (rows marked ~ are not checked):\n";
  for (int row = 1; row <= count; ++row) {
    auto it = expected_rows.find(row);
    out << (row < 10 ? " " : "") << row << (it == expected_rows.end() ? "~" : "|")
        << (it == expected_rows.end() ? "" : rtrim(it->second)) << "\n";
  }
  out << "actual (rows marked ! differ):\n";
  for (int row = 1; row <= count; ++row) {
    auto it = expected_rows.find(row);
    const bool differs = it != expected_rows.end() && actual(row) != rtrim(it->second);
    out << (row < 10 ? " " : "") << row << (differs ? "!" : "|") << actual(row) << "\n";
  }
  return Outcome::failure(out.str());
}

std::string PtySession::charAt(int row, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  std::string out;
  // A cell holds a base character and any combining ones after it; a 0 ends the list unless the
  // cell is full.
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
    utf8::append(out, cell.chars[i]);
  }
  return out;
}

Cell PtySession::cellAt(int row, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  Cell out;
  out.ch = cell.chars[0];
  // These are the raw palette indexes, without the mapping to standard colours that colourAt does.
  out.fg = paletteIndex(cell.fg, true);
  out.bg = paletteIndex(cell.bg, false);
  out.bold = cell.attrs.bold != 0;
  out.underline = cell.attrs.underline != 0;
  out.italic = cell.attrs.italic != 0;
  out.blink = cell.attrs.blink != 0;
  out.reverse = cell.attrs.reverse != 0;
  return out;
}

std::string PtySession::rowText(int row) const {
  if (row < 1 || row > rows_) {
    return {};
  }
  std::string out;
  for (int col = 1; col <= cols_; ++col) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
    if (cell.chars[0] == 0) {
      // An empty cell becomes a space so that the text after it keeps its column.
      out += ' ';
    } else {
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
        utf8::append(out, cell.chars[i]);
      }
    }
    if (cell.width > 1) {
      // Skips the cells a wide character also covers: at column 5 with width 2, col becomes 6 and
      // the loop goes on at 7.
      col += cell.width - 1;
    }
  }
  return rtrim(out);
}

int PtySession::colourAt(int row, int col) const {
  return standardColour(colourIndexAt(row, col));
}

int PtySession::backgroundAt(int row, int col) const {
  return standardColour(backgroundIndexAt(row, col));
}

int PtySession::colourIndexAt(int row, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  return paletteIndex(cell.fg, true);
}

int PtySession::backgroundIndexAt(int row, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  return paletteIndex(cell.bg, false);
}

bool PtySession::boldAt(int row, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  return cell.attrs.bold != 0;
}

int PtySession::cursorRow() const {
  VTermPos pos{};
  // libvterm counts rows and columns from 0, the session from 1.
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int PtySession::cursorCol() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

std::string PtySession::lastAlternateScreenDump() const {
  std::ostringstream out;
  for (std::size_t row = 0; row < last_alternate_screen_.size(); ++row) {
    // `row` counts from 0 here, so rows 0-8 are the one-digit numbers 1-9 that need padding.
    out << (row < 9 ? " " : "") << row + 1 << "|" << last_alternate_screen_[row] << "\n";
  }
  return out.str();
}

std::string PtySession::screenDump() const {
  std::ostringstream out;
  for (int row = 1; row <= rows_; ++row) {
    out << (row < 10 ? " " : "") << row << (row == cursorRow() ? ">" : "|") << rowText(row) << "\n";
  }
  out << "(cursor at row " << cursorRow() << ", column " << cursorCol() << "; "
      << (alt_screen_ ? "alternate" : "main") << " screen)\n";
  return out.str();
}

void PtySession::resize(int rows, int cols) {
  // These bound the loops in rowText and screenDump, so they have to change together with the
  // emulator's size.
  rows_ = rows;
  cols_ = cols;
  vterm_set_size(vt_, rows, cols);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  ioctl(master_fd_, TIOCSWINSZ, &size);
}

void PtySession::sendSignal(int signal_number) {
  child_.signal(signal_number);
}

void PtySession::hangUp() {
  if (master_fd_ >= 0) {
    close(master_fd_);
    // With -1, pump's poll skips the entry, sendKeys stops and the destructor does not close the
    // descriptor a second time.
    master_fd_ = -1;
  }
}

ExitStatus PtySession::waitExit(std::chrono::milliseconds timeout) {
  // The outcome is ignored because the exit status below decides. The wait can end with output
  // still unread, which is why the rest is drained before returning.
  waitFor([&] { return child_.exitStatus().has_value(); }, "the program to end", timeout);
  if (const auto& exit = child_.exitStatus()) {
    // Whatever the child wrote just before it ended.
    while (pump(0ms)) {
    }
    drainStderr();
    return *exit;
  }
  // The child was still running when the time ran out.
  return ExitStatus{};
}

termios PtySession::modesNow() const {
  termios modes{};
  // The session holds its own slave descriptor, so the modes can be read even after the child has
  // ended.
  tcgetattr(slave_fd_, &modes);
  return modes;
}

// Compares field by field, so that the message can name each difference: with ICANON switched off,
// for example, "c_lflag was 0x8a3b, now 0x8a39".
Outcome sameModes(const termios& before, const termios& after) {
  std::ostringstream diff;
  auto flag = [&](const char* name, tcflag_t a, tcflag_t b) {
    if (a != b) {
      diff << name << " was 0x" << std::hex << a << ", now 0x" << b << std::dec << "\n";
    }
  };
  flag("c_iflag", before.c_iflag, after.c_iflag);
  flag("c_oflag", before.c_oflag, after.c_oflag);
  flag("c_cflag", before.c_cflag, after.c_cflag);
  flag("c_lflag", before.c_lflag, after.c_lflag);
  for (int i = 0; i < NCCS; ++i) {
    if (before.c_cc[i] != after.c_cc[i]) {
      // int{} prints the control character's number; as a plain character, Ctrl-C would go into
      // the message as byte 3.
      diff << "c_cc[" << i << "] was " << int{before.c_cc[i]} << ", now " << int{after.c_cc[i]} << "\n";
    }
  }
  if (cfgetispeed(&before) != cfgetispeed(&after) || cfgetospeed(&before) != cfgetospeed(&after)) {
    diff << "the line speed changed\n";
  }
  if (diff.str().empty()) {
    return Outcome::success();
  }
  return Outcome::failure("the terminal modes differ from those found at start:\n" + diff.str());
}

}  // namespace vellora::harness
