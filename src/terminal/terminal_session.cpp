#include "terminal/terminal_session.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/run_error.h"
#include "front_end/native_front_end.h"
#include "posix/write_all.h"
#include "terminal/curses_api.h"

namespace vellora::terminal {
namespace {

// A lone Esc is told from the start of a sequence by this much silence after it: short enough
// that Esc acts at once, long enough for the bytes of one key's sequence, which a terminal sends
// together.
constexpr int kEscDelayMs = 25;

// Where the window-change handler sends its wake-up; one terminal is open at a time.
std::atomic<const WakePipe*> g_window_change{nullptr};

void onWindowChange(int) {
  if (const WakePipe* wake = g_window_change.load()) {
    wake->wake();
  }
}

// A stream of its own on a duplicate of `fd`, or null when either step fails.
FILE* streamOnCopy(int fd, const char* mode) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) {
    return nullptr;
  }
  FILE* const file = ::fdopen(copy, mode);
  if (file == nullptr) {
    ::close(copy);
  }
  return file;
}

// A setting's value as it may be shown on the user's terminal: control characters (an escape
// sequence in TERM would act on the terminal) and other bytes beyond printable ASCII written as
// \xHH, and a value too long for a message cut short.
std::string printable(std::string_view value) {
  constexpr std::size_t kLongest = 64;
  std::string out;
  for (const char c : value.substr(0, kLongest)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      out += c;
    } else {
      constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  if (value.size() > kLongest) {
    out += "...";
  }
  return out;
}

}  // namespace

TerminalSession::TerminalSession(int in_fd, int out_fd, const WakePipe& window_change, Use use)
    : window_change_(window_change), use_(use), in_fd_(in_fd), out_fd_(out_fd) {
  try {
    if (out_fd_ < 0) {
      findTerminal();
    } else if (::isatty(out_fd_) == 0) {
      throw StartupError("vellora: no terminal to play in (the display given is not a terminal)");
    }
    checkTerminalType();
  } catch (...) {
    for (const int fd : owned_fds_) {
      ::close(fd);
    }
    throw;
  }
}

TerminalSession::~TerminalSession() {
  close();
  for (const int fd : owned_fds_) {
    ::close(fd);
  }
}

void TerminalSession::open(std::source_location where) {
  try {
    takeModes(where);
    openScreen(where);
    enforceRawModes();
    prepareEmergencyBytes();
    watchWindowSize();
  } catch (...) {
    close();
    throw;
  }
  emergency_armed_.store(true);
  onClose([this] { emergency_armed_.store(false); });
}

void TerminalSession::close() {
  while (!undo_.empty()) {
    std::function<void()> step = std::move(undo_.back());
    undo_.pop_back();
    step();
  }
}

void TerminalSession::findTerminal() {
  if (::isatty(STDOUT_FILENO) != 0) {
    out_fd_ = STDOUT_FILENO;
  } else {
    out_fd_ = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (out_fd_ < 0) {
      throw StartupError(
          "vellora: no terminal to play in (standard output is not a terminal, and there is no "
          "controlling terminal, /dev/tty)");
    }
    owned_fds_.push_back(out_fd_);
  }
  if (out_fd_ != STDOUT_FILENO) {
    in_fd_ = out_fd_;
  } else if (::isatty(STDIN_FILENO) != 0) {
    in_fd_ = STDIN_FILENO;
  } else {
    // ncurses needs the terminal's input too, even when the answers come from redirected input.
    in_fd_ = ::open("/dev/tty", O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (in_fd_ < 0) {
      in_fd_ = out_fd_;
    } else {
      owned_fds_.push_back(in_fd_);
    }
  }
}

void TerminalSession::checkTerminalType() const {
  const char* const type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') {
    throw StartupError(
        "vellora: TERM is not set, so the type of the terminal is not known; set it to the terminal's "
        "type, for example TERM=xterm-256color");
  }
  switch (curses::checkTerminalType(out_fd_)) {
    case curses::TerminalType::usable:
      return;
    case curses::TerminalType::unknown:
      throw StartupError("vellora: unknown terminal type \"" + printable(type) +
                         "\" (there is no terminal description for it); set TERM to the terminal's type, "
                         "for example TERM=xterm-256color");
    case curses::TerminalType::cannotAddress:
      break;
  }
  throw StartupError("vellora: the terminal type \"" + printable(type) +
                     "\" cannot place the cursor or clear the screen, which the game needs; play in a "
                     "terminal that can, for example with TERM=xterm-256color");
}

void TerminalSession::takeModes(std::source_location where) {
  if (::isatty(out_fd_) == 0 || ::tcgetattr(out_fd_, &saved_out_) != 0) {
    throw RunError(ErrorCode::illegalFunctionCall, where);
  }
  onClose([this] { ::tcsetattr(out_fd_, TCSADRAIN, &saved_out_); });
  if (in_fd_ != out_fd_ && ::isatty(in_fd_) != 0 && ::tcgetattr(in_fd_, &saved_in_) == 0) {
    have_saved_in_ = true;
    onClose([this] {
      ::tcsetattr(in_fd_, TCSADRAIN, &saved_in_);
      have_saved_in_ = false;
    });
  }
}

void TerminalSession::openScreen(std::source_location where) {
  const char* ctype = std::setlocale(LC_CTYPE, nullptr);
  if (ctype == nullptr || std::strcmp(ctype, "C") == 0 || std::strcmp(ctype, "POSIX") == 0) {
    std::setlocale(LC_ALL, "");
  }

  // ncurses closes its streams' descriptors, so it gets copies of ours.
  const auto open_stream = [&](FILE*& file, int fd, const char* mode) {
    file = streamOnCopy(fd, mode);
    if (file == nullptr) {
      throw RunError(ErrorCode::illegalFunctionCall, where);
    }
    onClose([&file] {
      std::fclose(file);
      file = nullptr;
    });
  };
  if (use_ == Use::keysOnly) {
    // Whatever the terminal library would draw goes nowhere; only its key decoding is used.
    out_file_ = std::fopen("/dev/null", "we");
    if (out_file_ == nullptr) {
      throw RunError(ErrorCode::illegalFunctionCall, where);
    }
    onClose([this] {
      std::fclose(out_file_);
      out_file_ = nullptr;
    });
  } else {
    open_stream(out_file_, out_fd_, "w");
  }
  open_stream(in_file_, in_fd_, "r");

  // Both must be set before the terminal description is read: the extended key names come with
  // it, and the window size must follow the terminal even when LINES/COLUMNS are exported.
  use_extended_names(TRUE);
  use_tioctl(TRUE);
  SCREEN* const screen = newterm(nullptr, out_file_, in_file_);
  if (screen == nullptr) {
    throw RunError(ErrorCode::illegalFunctionCall, where);
  }
  onClose([screen] {
    // Without an alternate screen (the Linux console) the game's last screen is blanked, as the
    // display mode set again at the end would do.
    if (!curses::validCapability(tigetstr("rmcup"))) {
      werase(stdscr);
      wnoutrefresh(stdscr);
      doupdate();
    }
    // endwin leaves the alternate screen, shows the cursor, resets the colours and the modes.
    keypad(stdscr, FALSE);
    endwin();
    delscreen(screen);
  });

  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  // ncurses passes 8-bit input through already on an 8-bit line; meta() would also send smm,
  // which makes xterm send Alt as an 8-bit character instead of an Esc prefix.
  if ((saved_out_.c_cflag & CSIZE) != CS8 || (saved_out_.c_iflag & ISTRIP) != 0) {
    meta(stdscr, TRUE);
  }
  intrflush(stdscr, FALSE);
  curs_set(0);
  leaveok(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  set_escdelay(kEscDelayMs);
  // A screen update is never cut short by typed-ahead keys: each present shows the whole screen.
  typeahead(-1);
  // Until a screen has once been given back and taken again, ncurses writes out what it has after
  // every cursor move, so that one update reaches the terminal in several writes. One round before
  // anything is drawn (and before the colours are started, which the round would reset) makes each
  // update a single write.
  endwin();
  doupdate();
  werase(stdscr);
}

void TerminalSession::enforceRawModes() {
  // Flow control, suspend, literal-next and discard must not take Ctrl-S, Ctrl-Q, Ctrl-Z, Ctrl-V
  // and Ctrl-O away from the line editor.
  for (const int fd : {out_fd_, in_fd_}) {
    struct termios modes {};
    if (::isatty(fd) == 0 || ::tcgetattr(fd, &modes) != 0) {
      continue;
    }
    // With the keyboard alone, the terminal library's own modes went to its null output: Enter
    // must still arrive as a carriage return, and a read must wait for one byte.
    const bool keys_only = use_ == Use::keysOnly;
    const tcflag_t input_off = IXON | IXOFF | (keys_only ? ICRNL | INLCR | IGNCR | ISTRIP : 0);
    const tcflag_t local_off = ISIG | IEXTEN | ICANON | ECHO;
    if ((modes.c_iflag & input_off) != 0 || (modes.c_lflag & local_off) != 0 || keys_only) {
      modes.c_iflag &= ~input_off;
      modes.c_lflag &= ~local_off;
      if (keys_only) {
        modes.c_cc[VMIN] = 1;
        modes.c_cc[VTIME] = 0;
      }
      ::tcsetattr(fd, TCSADRAIN, &modes);
    }
  }
  def_prog_mode();
}

void TerminalSession::prepareEmergencyBytes() {
  reset_length_ = 0;
  if (use_ == Use::keysOnly) {
    return;  // nothing was sent to the terminal that would need undoing
  }
  std::string bytes;
  for (const char* name : {"rmkx", "rmcup", "sgr0", "cnorm", "Se"}) {
    const char* cap = tigetstr(name);
    if (curses::validCapability(cap)) {
      bytes += curses::withoutPadding(cap);
    }
  }
  reset_length_ = std::min(bytes.size(), reset_bytes_.size());
  std::copy_n(bytes.begin(), reset_length_, reset_bytes_.begin());
}

void TerminalSession::watchWindowSize() {
  struct sigaction change {};
  change.sa_handler = onWindowChange;
  sigemptyset(&change.sa_mask);
  change.sa_flags = SA_RESTART;
  auto previous = std::make_shared<struct sigaction>();
  g_window_change.store(&window_change_);
  ::sigaction(SIGWINCH, &change, previous.get());
  onClose([previous] {
    ::sigaction(SIGWINCH, previous.get(), nullptr);
    g_window_change.store(nullptr);
  });
}

void TerminalSession::emergencyRestore() noexcept {
  if (!emergency_armed_.load()) {
    return;
  }
  [[maybe_unused]] const ssize_t n = ::write(out_fd_, reset_bytes_.data(), reset_length_);
  ::tcsetattr(out_fd_, TCSANOW, &saved_out_);
  if (have_saved_in_) {
    ::tcsetattr(in_fd_, TCSANOW, &saved_in_);
  }
}

void TerminalSession::writeCapability(const char* text) const {
  writeAll(out_fd_, curses::withoutPadding(text));
}

void TerminalSession::followWindowSize() {
  struct winsize size {};
  if (::ioctl(out_fd_, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    return;
  }
  if (size.ws_row != getmaxy(stdscr) || size.ws_col != getmaxx(stdscr)) {
    resize_term(size.ws_row, size.ws_col);
  }
}

int TerminalSession::rows() const {
  return getmaxy(stdscr);
}

int TerminalSession::columns() const {
  return getmaxx(stdscr);
}

}  // namespace vellora::terminal
