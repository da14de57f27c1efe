// The terminal adapter: the one place that talks to ncurses. ncurses only copies the model's cells
// out and decodes keys; it never wraps, scrolls or echoes on its own.
#include "terminal/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "console/run_error.h"
#include "console/text_screen.h"
#include "console/cp437.h"
#include "program/write_all.h"

// The pseudo-function macros of curses (clear(), erase(), timeout() ...) would rewrite ordinary
// member calls such as std::deque::clear().
#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <ncurses.h>

namespace vellora {
namespace {

// Whether $TERM has a terminal description; defined at the end of the file (see there).
bool terminalTypeKnown(int fd);

// A lone Esc is told from the start of a sequence by this much silence after it: short enough
// that Esc acts at once, long enough for the bytes of one key's sequence, which a terminal sends
// together.
constexpr int kEscDelayMs = 25;
// Light grey on black is curses's colour pair 0, the pair that every update ends in: drawing the
// game's colour 7, and blanks, in it saves a colour change at the end of most updates.
constexpr int kPairZeroColor = 7;
// Longest unknown sequence swallowed as one key; a longer run is not a sequence any keyboard sends.
constexpr int kMaxSequenceBytes = 32;
// Key codes for sequences this adapter binds itself, clear of ncurses's own and extended codes
// (ncurses stores key codes in 16 bits).
constexpr int kFirstOwnKeyCode = 0x2000;
constexpr int kRows = TextScreen::kRows;
constexpr int kColumns = TextScreen::kColumns;
constexpr std::uint8_t kCtrlC = 3;
constexpr int kEsc = 27;

// Where the window-change handler sends its wake-up byte; one terminal is open at a time.
std::atomic<int> g_window_change_fd{-1};

void onWindowChange(int) {
  const int fd = g_window_change_fd.load();
  if (fd >= 0) {
    const int saved_errno = errno;
    const char byte = 'w';
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    errno = saved_errno;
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

bool validCapability(const char* s) {
  return s != nullptr && s != reinterpret_cast<const char*>(-1);
}

// A terminfo string without its "$<..>" padding, which only tputs understands.
std::string withoutPadding(const char* s) {
  std::string out;
  for (const char* p = s; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out.push_back(*p);
  }
  return out;
}

// xterm's modifier parameter is 1 + Shift 1 + Alt 2 + Ctrl 4 (+ Meta 8). Shift does not change a
// cursor key on the PC keyboard and Ctrl makes its Ctrl form; Alt forms have no key of their own.
KeyKind kindForModifier(int modifier, KeyKind plain, KeyKind ctrl) {
  const int bits = modifier - 1;
  if ((bits & (2 | 8)) != 0) {
    return KeyKind::unknown;
  }
  return (bits & 4) != 0 ? ctrl : plain;
}

using Sequences = std::vector<std::pair<std::string, Key>>;

// Sequences that terminals send whether or not the terminal description of $TERM lists them:
// xterm's (also VTE, kitty, tmux, screen), rxvt's and the Linux console's.
Sequences commonSequences() {
  Sequences out;
  const std::string csi = "\x1b[";
  const std::string ss3 = "\x1bO";
  auto add = [&out](std::string seq, Key key) { out.emplace_back(std::move(seq), key); };

  struct Cursor {
    char final;
    KeyKind plain;
    KeyKind ctrl;
  };
  const Cursor cursors[] = {
      {'A', KeyKind::up, KeyKind::unknown},      {'B', KeyKind::down, KeyKind::unknown},
      {'C', KeyKind::right, KeyKind::ctrlRight}, {'D', KeyKind::left, KeyKind::ctrlLeft},
      {'H', KeyKind::home, KeyKind::ctrlHome},   {'F', KeyKind::end, KeyKind::ctrlEnd},
  };
  for (const Cursor& c : cursors) {
    add(csi + c.final, Key::of(c.plain));
    add(ss3 + c.final, Key::of(c.plain));
    for (int m = 2; m <= 8; ++m) {
      add(csi + "1;" + std::to_string(m) + c.final, Key::of(kindForModifier(m, c.plain, c.ctrl)));
    }
  }

  struct Tilde {
    int number;
    KeyKind plain;
    KeyKind ctrl;
  };
  const Tilde tildes[] = {
      {1, KeyKind::home, KeyKind::ctrlHome},     {2, KeyKind::insert, KeyKind::unknown},
      {3, KeyKind::del, KeyKind::unknown},       {4, KeyKind::end, KeyKind::ctrlEnd},
      {5, KeyKind::pageUp, KeyKind::ctrlPageUp}, {6, KeyKind::pageDown, KeyKind::ctrlPageDown},
      {7, KeyKind::home, KeyKind::ctrlHome},     {8, KeyKind::end, KeyKind::ctrlEnd},
  };
  for (const Tilde& t : tildes) {
    const std::string n = csi + std::to_string(t.number);
    add(n + "~", Key::of(t.plain));
    for (int m = 2; m <= 8; ++m) {
      add(n + ";" + std::to_string(m) + "~", Key::of(kindForModifier(m, t.plain, t.ctrl)));
    }
    // rxvt marks Shift with '$', Ctrl with '^' and Ctrl-Shift with '@'.
    add(n + "$", Key::of(t.plain));
    add(n + "^", Key::of(t.ctrl));
    add(n + "@", Key::of(t.ctrl));
  }
  // rxvt's Shift and Ctrl cursor keys.
  add(csi + "a", Key::of(KeyKind::up));
  add(csi + "b", Key::of(KeyKind::down));
  add(csi + "c", Key::of(KeyKind::right));
  add(csi + "d", Key::of(KeyKind::left));
  add(ss3 + "a", Key::of(KeyKind::unknown));
  add(ss3 + "b", Key::of(KeyKind::unknown));
  add(ss3 + "c", Key::of(KeyKind::ctrlRight));
  add(ss3 + "d", Key::of(KeyKind::ctrlLeft));

  // F1-F4: SS3 P-S, the VT220 forms CSI 11~-14~, and modified forms of both.
  const char f1to4[] = {'P', 'Q', 'R', 'S'};
  for (int i = 0; i < 4; ++i) {
    const auto number = static_cast<std::uint8_t>(i + 1);
    add(ss3 + f1to4[i], Key::of(KeyKind::function, number));
    add(csi + std::to_string(11 + i) + "~", Key::of(KeyKind::function, number));
    for (int m = 2; m <= 8; ++m) {
      add(csi + "1;" + std::to_string(m) + f1to4[i], Key::of(KeyKind::modifiedFunction, number));
      add(ss3 + std::to_string(m) + f1to4[i], Key::of(KeyKind::modifiedFunction, number));
      add(csi + std::to_string(11 + i) + ";" + std::to_string(m) + "~",
          Key::of(KeyKind::modifiedFunction, number));
    }
  }
  // The Linux console's F1-F5.
  for (int i = 0; i < 5; ++i) {
    add(csi + "[" + static_cast<char>('A' + i), Key::of(KeyKind::function, static_cast<std::uint8_t>(i + 1)));
  }
  // F5-F12 by their VT220 numbers.
  const int f5to12[] = {15, 17, 18, 19, 20, 21, 23, 24};
  for (int i = 0; i < 8; ++i) {
    const auto number = static_cast<std::uint8_t>(i + 5);
    const std::string n = csi + std::to_string(f5to12[i]);
    add(n + "~", Key::of(KeyKind::function, number));
    for (int m = 2; m <= 8; ++m) {
      add(n + ";" + std::to_string(m) + "~", Key::of(KeyKind::modifiedFunction, number));
    }
    add(n + "^", Key::of(KeyKind::modifiedFunction, number));
    add(n + "@", Key::of(KeyKind::modifiedFunction, number));
  }
  // rxvt's Shift-F3 to Shift-F10 (the Linux console's F13 and up).
  const int shifted[] = {25, 26, 28, 29, 31, 32, 33, 34};
  for (int i = 0; i < 8; ++i) {
    add(csi + std::to_string(shifted[i]) + "~",
        Key::of(KeyKind::modifiedFunction, static_cast<std::uint8_t>(i + 3)));
  }
  add(csi + "Z", Key::of(KeyKind::shiftTab));
  // The numeric keypad in application mode still types its digits and signs.
  add(ss3 + "M", Key::of(KeyKind::enter));
  for (char d = '0'; d <= '9'; ++d) {
    add(ss3 + static_cast<char>('p' + (d - '0')), Key::chr(static_cast<std::uint8_t>(d)));
  }
  const std::pair<char, char> signs[] = {{'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'},
                                         {'n', '.'}, {'o', '/'}, {'X', '='}};
  for (const auto& [final, sign] : signs) {
    add(ss3 + final, Key::chr(static_cast<std::uint8_t>(sign)));
  }
  // The keypad's middle key without Num Lock.
  add(csi + "G", Key::of(KeyKind::unknown));
  add(csi + "E", Key::of(KeyKind::unknown));
  add(ss3 + "E", Key::of(KeyKind::unknown));
  return out;
}

// What ncurses hands back: a decoded key code or a character.
struct Raw {
  bool is_key = false;
  int value = 0;
};

// A copy of the last presented screen, so that it can be drawn again after a resize.
struct Snapshot {
  std::array<Cell, kRows * kColumns> cells{};
  CursorPos cursor{};
  int color = 15;
  bool cursor_shown = false;
  bool cursor_insert = false;
  std::uint64_t revision = 0;
  bool valid = false;
};

enum class Woken { input, other };

}  // namespace

struct Terminal::Impl {
  Impl(int in, int out, bool given) : given_in_fd(in), given_out_fd(out), fds_given(given) {
    if (::pipe2(wake_pipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
      wake_pipe = {-1, -1};
    }
  }
  ~Impl() {
    for (const int fd : wake_pipe) {
      if (fd >= 0) {
        ::close(fd);
      }
    }
  }

  void openSteps(std::source_location where);
  void unwind();
  void push(std::function<void()> undo_step) { undo.push_back(std::move(undo_step)); }

  void setUpColors();
  void setUpCursorStyle();
  void writeCapability(const char* text) const;
  void showTypingCursor();
  void enforceRawModes();
  void prepareEmergencyBytes();
  void buildKeyMap();
  void prepareGlyphs();

  bool tooSmall() const { return getmaxy(stdscr) < kRows || getmaxx(stdscr) < kColumns; }
  void refreshSize();
  void ensureFits();
  void drawNotice();
  void draw();
  void putCell(int row, int column, std::uint8_t code, int color, attr_t extra);

  void throwIfStopped() const;
  void drainWake();
  Woken waitForInput();
  std::optional<Key> readKey(bool block);
  std::optional<Raw> readRaw(int timeout_ms);
  std::optional<Key> decodeNext();
  Key decodeCharacter(int ch);
  Key decodeMultibyte(int first_byte);
  Key decodeAfterEscape();
  void swallowControlSequence();
  bool swallowSs3();
  Key keyForCode(int code) const;

  int given_in_fd = -1;
  int given_out_fd = -1;
  bool fds_given = false;

  int in_fd = -1;
  int out_fd = -1;
  std::array<int, 2> wake_pipe{-1, -1};
  std::atomic<int> stop_signal{0};
  std::vector<std::function<void()>> undo;
  bool is_open = false;

  SCREEN* screen = nullptr;
  FILE* out_file = nullptr;
  FILE* in_file = nullptr;
  bool has_color = false;
  bool sixteen_colors = false;
  // Per code: the wide character to show, or none when the ASCII stand-in must do.
  std::array<wchar_t, 256> glyphs{};
  std::array<bool, 256> ascii_only{};

  std::unordered_map<int, Key> key_codes;
  std::deque<Key> queue;
  std::deque<Raw> pushback;

  // The typing cursor as the terminal's own cursor, shaped as a block (overwrite) or an underline
  // (insert) by the terminal's cursor-style capability. Without that capability the cell under
  // the cursor is drawn reversed or underlined instead.
  char* cursor_style = nullptr;
  int cursor_shape = 0;  // the shape last set, 0 when the terminal's own is in force
  std::string pending_cursor_style;
  bool cursor_visible = false;

  Snapshot shown;
  bool dirty = false;
  bool full_redraw = true;
  bool notice_shown = false;

  // Read by emergencyRestore from a signal handler: set before `emergency_armed`, unchanged after.
  struct termios saved_out {};
  struct termios saved_in {};
  bool have_saved_in = false;
  std::array<char, 256> reset_bytes{};
  std::size_t reset_length = 0;
  std::atomic<bool> emergency_armed{false};
};

void Terminal::Impl::unwind() {
  while (!undo.empty()) {
    std::function<void()> step = std::move(undo.back());
    undo.pop_back();
    step();
  }
}

void Terminal::Impl::openSteps(std::source_location where) {
  if (wake_pipe[0] < 0) {
    throw RunError(ErrorCode::illegalFunctionCall, where);
  }
  if (fds_given) {
    in_fd = given_in_fd;
    out_fd = given_out_fd;
  } else {
    if (::isatty(STDOUT_FILENO) != 0) {
      out_fd = STDOUT_FILENO;
    } else {
      out_fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
      if (out_fd < 0) {
        throw RunError(ErrorCode::illegalFunctionCall, where);
      }
      const int fd = out_fd;
      push([fd] { ::close(fd); });
    }
    if (out_fd != STDOUT_FILENO) {
      in_fd = out_fd;
    } else if (::isatty(STDIN_FILENO) != 0) {
      in_fd = STDIN_FILENO;
    } else {
      in_fd = ::open("/dev/tty", O_RDONLY | O_CLOEXEC | O_NOCTTY);
      if (in_fd < 0) {
        in_fd = out_fd;
      } else {
        const int fd = in_fd;
        push([fd] { ::close(fd); });
      }
    }
  }
  if (::isatty(out_fd) == 0 || ::tcgetattr(out_fd, &saved_out) != 0) {
    throw RunError(ErrorCode::illegalFunctionCall, where);
  }
  push([this] { ::tcsetattr(out_fd, TCSADRAIN, &saved_out); });
  if (in_fd != out_fd && ::isatty(in_fd) != 0 && ::tcgetattr(in_fd, &saved_in) == 0) {
    have_saved_in = true;
    push([this] {
      ::tcsetattr(in_fd, TCSADRAIN, &saved_in);
      have_saved_in = false;
    });
  }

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
    push([&file] {
      std::fclose(file);
      file = nullptr;
    });
  };
  open_stream(out_file, out_fd, "w");
  open_stream(in_file, in_fd, "r");

  // Both must be set before the terminal description is read: the extended key names come with
  // it, and the window size must follow the terminal even when LINES/COLUMNS are exported.
  use_extended_names(TRUE);
  use_tioctl(TRUE);
  if (!terminalTypeKnown(out_fd)) {
    throw RunError(ErrorCode::illegalFunctionCall, where);
  }
  screen = newterm(nullptr, out_file, in_file);
  if (screen == nullptr) {
    throw RunError(ErrorCode::illegalFunctionCall, where);
  }
  push([this] {
    // Without an alternate screen (the Linux console) the game's last screen is blanked, as the
    // display mode set again at the end would do.
    if (!validCapability(tigetstr("rmcup"))) {
      werase(stdscr);
      wnoutrefresh(stdscr);
      doupdate();
    }
    // endwin leaves the alternate screen, shows the cursor, resets the colours and the modes.
    keypad(stdscr, FALSE);
    endwin();
    delscreen(screen);
    screen = nullptr;
  });

  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  // ncurses passes 8-bit input through already on an 8-bit line; meta() would also send smm,
  // which makes xterm send Alt as an 8-bit character instead of an Esc prefix.
  if ((saved_out.c_cflag & CSIZE) != CS8 || (saved_out.c_iflag & ISTRIP) != 0) {
    meta(stdscr, TRUE);
  }
  intrflush(stdscr, FALSE);
  curs_set(0);
  leaveok(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  set_escdelay(kEscDelayMs);
  // A screen update is never cut short by typed-ahead keys: each present shows the whole screen.
  typeahead(-1);
  setUpColors();
  setUpCursorStyle();
  enforceRawModes();
  prepareEmergencyBytes();
  prepareGlyphs();
  buildKeyMap();

  struct sigaction change {};
  change.sa_handler = onWindowChange;
  sigemptyset(&change.sa_mask);
  change.sa_flags = SA_RESTART;
  auto previous = std::make_shared<struct sigaction>();
  g_window_change_fd.store(wake_pipe[1]);
  ::sigaction(SIGWINCH, &change, previous.get());
  push([previous] {
    ::sigaction(SIGWINCH, previous.get(), nullptr);
    g_window_change_fd.store(-1);
  });

  werase(stdscr);
  full_redraw = true;
  dirty = false;
  shown.valid = false;
  queue.clear();
  pushback.clear();
  notice_shown = false;
  emergency_armed.store(true);
  push([this] { emergency_armed.store(false); });
}

void Terminal::Impl::setUpColors() {
  has_color = has_colors() == TRUE && start_color() == OK;
  if (!has_color) {
    return;
  }
  sixteen_colors = COLORS >= 16;
  // The game's colour numbers are the PC's (1 blue, 4 red); curses numbers them the other way.
  constexpr short kCursesColor[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                     COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  for (int color = 0; color < 16; ++color) {
    short foreground = kCursesColor[color & 7];
    if (sixteen_colors && color >= 8) {
      foreground = static_cast<short>(foreground + 8);
    }
    if (color != kPairZeroColor) {
      init_pair(static_cast<short>(color + 1), foreground, COLOR_BLACK);
    }
  }
}

void Terminal::Impl::writeCapability(const char* text) const {
  writeAll(out_fd, withoutPadding(text));
}

void Terminal::Impl::setUpCursorStyle() {
  char* style = tigetstr("Ss");
  if (!validCapability(style)) {
    return;
  }
  cursor_style = style;
  char* reset = tigetstr("Se");
  push([this, reset] {
    // Back to the shape the user's terminal had; a terminal without a reset string gets the
    // steady block, the usual default.
    if (cursor_shape != 0) {
      writeCapability(validCapability(reset) ? reset : tparm(cursor_style, 0));
    }
    cursor_shape = 0;
    cursor_style = nullptr;
  });
}

void Terminal::Impl::showTypingCursor() {
  const bool wanted = shown.valid && shown.cursor_shown && shown.cursor.column <= kColumns;
  if (wanted) {
    // Steady block and steady underline: the typing cursor is a drawn shape, not a blinking one.
    const int shape = shown.cursor_insert ? 4 : 2;
    if (shape != cursor_shape) {
      pending_cursor_style = tparm(cursor_style, shape);
      cursor_shape = shape;
    }
    leaveok(stdscr, FALSE);
    wmove(stdscr, shown.cursor.row - 1, shown.cursor.column - 1);
  } else {
    leaveok(stdscr, TRUE);
  }
  if (wanted != cursor_visible) {
    curs_set(wanted ? 1 : 0);
    cursor_visible = wanted;
  }
}

void Terminal::Impl::enforceRawModes() {
  // Flow control, suspend, literal-next and discard must not take Ctrl-S, Ctrl-Q, Ctrl-Z, Ctrl-V
  // and Ctrl-O away from the line editor.
  for (const int fd : {out_fd, in_fd}) {
    struct termios modes {};
    if (::isatty(fd) == 0 || ::tcgetattr(fd, &modes) != 0) {
      continue;
    }
    const tcflag_t input_off = IXON | IXOFF;
    const tcflag_t local_off = ISIG | IEXTEN | ICANON | ECHO;
    if ((modes.c_iflag & input_off) != 0 || (modes.c_lflag & local_off) != 0) {
      modes.c_iflag &= ~input_off;
      modes.c_lflag &= ~local_off;
      ::tcsetattr(fd, TCSADRAIN, &modes);
    }
  }
  def_prog_mode();
}

void Terminal::Impl::prepareEmergencyBytes() {
  std::string bytes;
  for (const char* name : {"rmkx", "rmcup", "sgr0", "cnorm", "Se"}) {
    const char* cap = tigetstr(name);
    if (validCapability(cap)) {
      bytes += withoutPadding(cap);
    }
  }
  reset_length = std::min(bytes.size(), reset_bytes.size());
  std::copy_n(bytes.begin(), reset_length, reset_bytes.begin());
}

void Terminal::Impl::prepareGlyphs() {
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  for (int code = 0; code < 256; ++code) {
    const auto w = static_cast<wchar_t>(cp437ToUnicode(static_cast<std::uint8_t>(code)));
    glyphs[code] = w;
    ascii_only[code] = !utf8 || ::wcwidth(w) != 1;
  }
}

void Terminal::Impl::buildKeyMap() {
  key_codes.clear();
  // The first meaning given to a code stays: the terminal description's own binding wins.
  auto put = [this](int code, Key key) { key_codes.emplace(code, key); };
  // A key whose terminal description binds it to one control character (the Linux console's
  // suspend key is ^Z) is still that character for the line editor.
  for (int code = KEY_MIN; code <= KEY_MAX; ++code) {
    char* bound = keybound(code, 0);
    if (bound == nullptr) {
      continue;
    }
    if (bound[0] != '\0' && bound[1] == '\0') {
      const auto byte = static_cast<std::uint8_t>(bound[0]);
      put(code, byte == 8 || byte == 127 ? Key::of(KeyKind::backspace) : Key::chr(byte));
    }
    std::free(bound);
  }
  put(KEY_BACKSPACE, Key::of(KeyKind::backspace));
  put(KEY_DC, Key::of(KeyKind::del));
  put(KEY_SDC, Key::of(KeyKind::del));
  put(KEY_IC, Key::of(KeyKind::insert));
  put(KEY_SIC, Key::of(KeyKind::insert));
  put(KEY_HOME, Key::of(KeyKind::home));
  put(KEY_SHOME, Key::of(KeyKind::home));
  put(KEY_FIND, Key::of(KeyKind::home));
  put(KEY_A1, Key::of(KeyKind::home));
  put(KEY_END, Key::of(KeyKind::end));
  put(KEY_SEND, Key::of(KeyKind::end));
  put(KEY_SELECT, Key::of(KeyKind::end));
  put(KEY_C1, Key::of(KeyKind::end));
  put(KEY_LEFT, Key::of(KeyKind::left));
  put(KEY_SLEFT, Key::of(KeyKind::left));
  put(KEY_RIGHT, Key::of(KeyKind::right));
  put(KEY_SRIGHT, Key::of(KeyKind::right));
  put(KEY_UP, Key::of(KeyKind::up));
  put(KEY_SR, Key::of(KeyKind::up));
  put(KEY_DOWN, Key::of(KeyKind::down));
  put(KEY_SF, Key::of(KeyKind::down));
  put(KEY_PPAGE, Key::of(KeyKind::pageUp));
  put(KEY_SPREVIOUS, Key::of(KeyKind::pageUp));
  put(KEY_A3, Key::of(KeyKind::pageUp));
  put(KEY_NPAGE, Key::of(KeyKind::pageDown));
  put(KEY_SNEXT, Key::of(KeyKind::pageDown));
  put(KEY_C3, Key::of(KeyKind::pageDown));
  put(KEY_ENTER, Key::of(KeyKind::enter));
  put(KEY_BTAB, Key::of(KeyKind::shiftTab));
  for (int n = 1; n <= 12; ++n) {
    put(KEY_F(n), Key::of(KeyKind::function, static_cast<std::uint8_t>(n)));
  }
  // Terminal descriptions number Shift-F1 as F13, Ctrl-F1 as F25, Alt-F1 as F49 ...
  for (int n = 13; n <= 63; ++n) {
    put(KEY_F(n), Key::of(KeyKind::modifiedFunction, static_cast<std::uint8_t>((n - 1) % 12 + 1)));
  }

  struct Named {
    const char* base;
    KeyKind plain;
    KeyKind ctrl;
  };
  const Named named[] = {
      {"kLFT", KeyKind::left, KeyKind::ctrlLeft},     {"kRIT", KeyKind::right, KeyKind::ctrlRight},
      {"kUP", KeyKind::up, KeyKind::unknown},         {"kDN", KeyKind::down, KeyKind::unknown},
      {"kHOM", KeyKind::home, KeyKind::ctrlHome},     {"kEND", KeyKind::end, KeyKind::ctrlEnd},
      {"kPRV", KeyKind::pageUp, KeyKind::ctrlPageUp}, {"kNXT", KeyKind::pageDown, KeyKind::ctrlPageDown},
      {"kDC", KeyKind::del, KeyKind::unknown},        {"kIC", KeyKind::insert, KeyKind::unknown},
  };
  for (const Named& n : named) {
    // Without a digit the name is the Shift form; 2 to 7 are xterm's modifier parameters.
    for (int m = 1; m <= 7; ++m) {
      const std::string name = m == 1 ? std::string(n.base) : std::string(n.base) + std::to_string(m);
      const char* seq = tigetstr(name.c_str());
      if (!validCapability(seq)) {
        continue;
      }
      const int code = key_defined(seq);
      if (code > 0) {
        put(code, Key::of(kindForModifier(m == 1 ? 2 : m, n.plain, n.ctrl)));
      }
    }
  }

  int next_code = kFirstOwnKeyCode;
  for (const auto& [seq, key] : commonSequences()) {
    const int code = key_defined(seq.c_str());
    if (code == 0) {
      if (define_key(seq.c_str(), next_code) == OK) {
        put(next_code, key);
        ++next_code;
      }
    } else if (code > 0) {
      put(code, key);
    }
  }
}

void Terminal::Impl::refreshSize() {
  struct winsize size {};
  if (::ioctl(out_fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    return;
  }
  if (size.ws_row != getmaxy(stdscr) || size.ws_col != getmaxx(stdscr)) {
    resize_term(size.ws_row, size.ws_col);
  }
  full_redraw = true;
}

void Terminal::Impl::ensureFits() {
  while (tooSmall()) {
    if (!notice_shown || full_redraw) {
      drawNotice();
      notice_shown = true;
      full_redraw = false;
    }
    // Only the break gets through while the notice shows; other keys are dropped.
    const auto key = readKey(true);
    if (key && *key == Key::chr(kCtrlC)) {
      throw RunError(ErrorCode::brk);
    }
  }
  if (notice_shown) {
    notice_shown = false;
    full_redraw = true;
  }
  if (full_redraw) {
    draw();
  }
}

void Terminal::Impl::drawNotice() {
  const int rows = getmaxy(stdscr);
  const int columns = getmaxx(stdscr);
  const std::string lines[] = {
      "Terminal too small: " + std::to_string(columns) + " x " + std::to_string(rows),
      "The game needs " + std::to_string(kColumns) + " x " + std::to_string(kRows),
  };
  if (cursor_visible) {
    curs_set(0);
    cursor_visible = false;
    leaveok(stdscr, TRUE);
  }
  werase(stdscr);
  const int top = std::max(0, rows / 2 - 1);
  for (int i = 0; i < 2 && top + i < rows; ++i) {
    const int length = std::min(static_cast<int>(lines[i].size()), columns);
    mvwaddnstr(stdscr, top + i, std::max(0, (columns - length) / 2), lines[i].c_str(), length);
  }
  clearok(curscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();
}

// The colour each cell of a row is drawn in. A blank cell shows nothing but the black background,
// so any colour draws it alike: a blank between two cells of one colour takes that colour, which
// spares the terminal two colour changes at every space between words; other blanks take the
// colour that needs no colour change at the end of an update.
namespace {

std::array<int, kColumns> drawingColors(const Cell* cells) {
  std::array<int, kColumns> colors{};
  int left = kPairZeroColor;
  for (int column = 0; column < kColumns; ++column) {
    if (cells[column].code != ' ') {
      colors[column] = cells[column].color;
      left = cells[column].color;
      continue;
    }
    int right = column + 1;
    while (right < kColumns && cells[right].code == ' ') {
      ++right;
    }
    const int fill = right < kColumns && cells[right].color == left ? left : kPairZeroColor;
    for (; column < right; ++column) {
      colors[column] = fill;
    }
    --column;
  }
  return colors;
}

}  // namespace

void Terminal::Impl::putCell(int row, int column, std::uint8_t code, int color, attr_t extra) {
  attr_t attrs = extra;
  short pair = 0;
  if (has_color) {
    pair = color == kPairZeroColor ? short{0} : static_cast<short>(color + 1);
    if (!sixteen_colors && color >= 8) {
      attrs |= A_BOLD;
    }
  } else if (color >= 8) {
    attrs |= A_BOLD;
  }
  if (ascii_only[code]) {
    const auto ch = static_cast<chtype>(static_cast<unsigned char>(cp437ToAscii(code)));
    mvwaddch(stdscr, row, column, ch | attrs | static_cast<chtype>(COLOR_PAIR(pair)));
    return;
  }
  const wchar_t text[2] = {glyphs[code], L'\0'};
  cchar_t cell{};
  setcchar(&cell, text, attrs, pair, nullptr);
  mvwadd_wch(stdscr, row, column, &cell);
}

void Terminal::Impl::draw() {
  if (full_redraw) {
    werase(stdscr);
    clearok(curscr, TRUE);
  }
  if (shown.valid) {
    for (int row = 1; row <= kRows; ++row) {
      const Cell* cells = &shown.cells[(row - 1) * kColumns];
      const std::array<int, kColumns> colors = drawingColors(cells);
      for (int column = 1; column <= kColumns; ++column) {
        const Cell& cell = cells[column - 1];
        // The typing cursor: the cell inverted in the current colour when overwriting, underlined
        // when inserting. Past the right edge (column 81) it is not on the screen.
        if (cursor_style == nullptr && shown.cursor_shown && shown.cursor.row == row &&
            shown.cursor.column == column) {
          putCell(row - 1, column - 1, cell.code, shown.color, shown.cursor_insert ? A_UNDERLINE : A_REVERSE);
        } else {
          putCell(row - 1, column - 1, cell.code, colors[column - 1], A_NORMAL);
        }
      }
    }
  }
  if (cursor_style != nullptr) {
    showTypingCursor();
  }
  wnoutrefresh(stdscr);
  doupdate();
  // The shape is independent of what the update drew, so it follows the flushed update directly.
  if (!pending_cursor_style.empty()) {
    writeCapability(pending_cursor_style.c_str());
    pending_cursor_style.clear();
  }
  full_redraw = false;
  dirty = false;
}

void Terminal::Impl::throwIfStopped() const {
  const int signal_number = stop_signal.load();
  if (signal_number != 0) {
    throw StopRequest(signal_number);
  }
}

void Terminal::Impl::drainWake() {
  char bytes[64];
  while (::read(wake_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

Woken Terminal::Impl::waitForInput() {
  for (;;) {
    throwIfStopped();
    pollfd fds[2] = {{in_fd, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    const int rc = ::poll(fds, 2, -1);
    if (rc < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw StopRequest(SIGHUP);
    }
    if (fds[1].revents != 0) {
      drainWake();
      throwIfStopped();
      refreshSize();
      return Woken::other;
    }
    if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      throw StopRequest(SIGHUP);
    }
    if ((fds[0].revents & POLLIN) != 0) {
      return Woken::input;
    }
  }
}

// A key if one can be decoded; with `block`, waits for one, but also comes back empty when woken
// for another reason (a window change) so that the caller can look again.
std::optional<Key> Terminal::Impl::readKey(bool block) {
  throwIfStopped();
  if (auto key = decodeNext()) {
    return key;
  }
  if (!block) {
    return std::nullopt;
  }
  if (waitForInput() == Woken::other) {
    return std::nullopt;
  }
  if (auto key = decodeNext()) {
    return key;
  }
  // The line said it had bytes but ncurses could not read them: the terminal is gone.
  int pending = 0;
  if (::ioctl(in_fd, FIONREAD, &pending) == 0 && pending > 0) {
    throw StopRequest(SIGHUP);
  }
  return std::nullopt;
}

// Bytes, not wide characters: wget_wch drops a partly arrived UTF-8 character when its timeout
// runs out, so multibyte characters are put together here (decodeMultibyte).
std::optional<Raw> Terminal::Impl::readRaw(int timeout_ms) {
  if (!pushback.empty()) {
    const Raw raw = pushback.front();
    pushback.pop_front();
    return raw;
  }
  wtimeout(stdscr, timeout_ms);
  const int value = wgetch(stdscr);
  if (value == ERR) {
    return std::nullopt;
  }
  return Raw{value >= KEY_MIN, value};
}

// A character typed in the locale's multibyte encoding, from its first byte.
Key Terminal::Impl::decodeMultibyte(int first_byte) {
  std::array<char, 8> bytes{};
  std::size_t length = 0;
  bytes[length++] = static_cast<char>(first_byte);
  for (;;) {
    std::mbstate_t state{};
    wchar_t ch = 0;
    const std::size_t result = std::mbrtowc(&ch, bytes.data(), length, &state);
    if (result == static_cast<std::size_t>(-1)) {
      return Key::of(KeyKind::unknown);
    }
    if (result != static_cast<std::size_t>(-2)) {
      if (const auto code = unicodeToCp437(static_cast<char32_t>(ch))) {
        return Key::chr(*code);
      }
      return Key::of(KeyKind::unknown);
    }
    if (length == bytes.size()) {
      return Key::of(KeyKind::unknown);
    }
    const auto next = readRaw(kEscDelayMs);
    if (!next) {
      return Key::of(KeyKind::unknown);
    }
    // Only a byte with the top bit set can continue the character; anything else is the next key.
    if (next->is_key || next->value < 0x80) {
      pushback.push_front(*next);
      return Key::of(KeyKind::unknown);
    }
    bytes[length++] = static_cast<char>(next->value);
  }
}

std::optional<Key> Terminal::Impl::decodeNext() {
  for (;;) {
    const auto raw = readRaw(0);
    if (!raw) {
      return std::nullopt;
    }
    if (!raw->is_key) {
      return decodeCharacter(raw->value);
    }
    if (raw->value == KEY_RESIZE) {
      refreshSize();
      continue;
    }
    return keyForCode(raw->value);
  }
}

Key Terminal::Impl::decodeCharacter(int ch) {
  if (ch == kEsc) {
    return decodeAfterEscape();
  }
  if (ch == 127 || ch == 8) {
    return Key::of(KeyKind::backspace);
  }
  if (ch >= 0 && ch < 0x80) {
    return Key::chr(static_cast<std::uint8_t>(ch));
  }
  return decodeMultibyte(ch);
}

// ncurses gives back a lone Esc after its delay, and also the Esc of a sequence it does not know,
// with the rest of that sequence following as characters. Those must never reach the text.
Key Terminal::Impl::decodeAfterEscape() {
  const auto next = readRaw(0);
  if (!next) {
    return Key::chr(kEsc);
  }
  if (next->is_key) {
    if (next->value == KEY_RESIZE) {
      pushback.push_front(*next);
      return Key::chr(kEsc);
    }
    // Esc before a whole sequence is Alt with that key.
    const Key key = keyForCode(next->value);
    if (key.kind == KeyKind::function || key.kind == KeyKind::modifiedFunction) {
      return Key::of(KeyKind::modifiedFunction, key.code);
    }
    return Key::of(KeyKind::unknown);
  }
  const int ch = next->value;
  if (ch == '[') {
    swallowControlSequence();
    return Key::of(KeyKind::unknown);
  }
  if (ch == 'O') {
    return swallowSs3() ? Key::of(KeyKind::unknown) : Key::of(KeyKind::alt, 'O');
  }
  if (ch == kEsc) {
    pushback.push_front(*next);
    return Key::chr(kEsc);
  }
  if (ch >= 0x80) {
    decodeMultibyte(ch);  // Alt with a character beyond ASCII: swallowed whole, refused
    return Key::of(KeyKind::unknown);
  }
  const bool letter_or_digit =
      (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
  if (letter_or_digit) {
    return Key::of(KeyKind::alt, static_cast<std::uint8_t>(ch));
  }
  return Key::of(KeyKind::unknown);
}

// After Esc [: parameter and intermediate bytes up to the final byte, as the control sequence
// syntax has it. A byte that cannot belong to a sequence is kept for the next key.
void Terminal::Impl::swallowControlSequence() {
  auto next = readRaw(kEscDelayMs);
  if (next && !next->is_key && next->value == '[') {
    // The Linux console's function keys: Esc [ [ and one letter.
    next = readRaw(kEscDelayMs);
    if (next && (next->is_key || next->value < 0x40 || next->value > 0x7E)) {
      pushback.push_front(*next);
    }
    return;
  }
  for (int n = 0; next && n < kMaxSequenceBytes; ++n) {
    const int ch = next->value;
    if (next->is_key || ch < 0x20 || ch > 0x7E) {
      pushback.push_front(*next);
      return;
    }
    // '$' ends rxvt's shifted editing keys.
    if ((ch >= 0x40 && ch <= 0x7E) || ch == '$') {
      return;
    }
    next = readRaw(kEscDelayMs);
  }
}

// After Esc O: optional digits, then one final byte. False when nothing followed (Alt-O).
bool Terminal::Impl::swallowSs3() {
  auto next = readRaw(kEscDelayMs);
  for (int n = 0; next && n < kMaxSequenceBytes; ++n) {
    const int ch = next->value;
    if (next->is_key || ch < 0x20 || ch > 0x7E) {
      pushback.push_front(*next);
      return n > 0;
    }
    if (ch >= 0x40 && ch <= 0x7E) {
      return true;
    }
    next = readRaw(kEscDelayMs);
  }
  return false;
}

Key Terminal::Impl::keyForCode(int code) const {
  const auto it = key_codes.find(code);
  return it == key_codes.end() ? Key::of(KeyKind::unknown) : it->second;
}

Terminal::Terminal() : impl_(std::make_unique<Impl>(-1, -1, false)) {}

Terminal::Terminal(int in_fd, int out_fd) : impl_(std::make_unique<Impl>(in_fd, out_fd, true)) {}

Terminal::~Terminal() {
  close();
}

void Terminal::open(std::source_location where) {
  Impl& m = *impl_;
  if (m.is_open) {
    return;
  }
  try {
    m.openSteps(where);
  } catch (...) {
    m.unwind();
    throw;
  }
  m.is_open = true;
}

bool Terminal::isOpen() const {
  return impl_->is_open;
}

void Terminal::close() {
  Impl& m = *impl_;
  m.unwind();
  m.is_open = false;
  m.queue.clear();
  m.pushback.clear();
  m.key_codes.clear();
  m.shown.valid = false;
}

void Terminal::present(const TextScreen& screen) {
  Impl& m = *impl_;
  if (!m.is_open) {
    return;
  }
  if (!m.shown.valid || screen.revision() != m.shown.revision) {
    for (int row = 1; row <= kRows; ++row) {
      for (int column = 1; column <= kColumns; ++column) {
        m.shown.cells[(row - 1) * kColumns + (column - 1)] = screen.cell(row, column);
      }
    }
    m.shown.cursor = screen.getCursor();
    m.shown.color = screen.color();
    m.shown.cursor_shown = screen.cursorShown();
    m.shown.cursor_insert = screen.cursorInsertMode();
    m.shown.revision = screen.revision();
    m.shown.valid = true;
    m.dirty = true;
  }
  m.ensureFits();
  if (m.dirty) {
    m.draw();
  }
}

void Terminal::bell() {
  if (impl_->is_open) {
    beep();
  }
}

Key Terminal::waitKey() {
  Impl& m = *impl_;
  if (!m.is_open) {
    throw RunError(ErrorCode::illegalFunctionCall);
  }
  for (;;) {
    m.throwIfStopped();
    if (!m.queue.empty()) {
      const Key key = m.queue.front();
      m.queue.pop_front();
      return key;
    }
    m.ensureFits();
    if (const auto key = m.readKey(true)) {
      return *key;
    }
  }
}

bool Terminal::keyWaiting() {
  Impl& m = *impl_;
  if (!m.is_open) {
    return false;
  }
  if (!m.queue.empty()) {
    return true;
  }
  if (const auto key = m.readKey(false)) {
    m.queue.push_back(*key);
    return true;
  }
  return false;
}

void Terminal::discardTypeahead() {
  Impl& m = *impl_;
  m.queue.clear();
  m.pushback.clear();
  if (m.is_open) {
    flushinp();
    ::tcflush(m.in_fd, TCIFLUSH);
  }
}

void Terminal::emergencyRestore() noexcept {
  Impl& m = *impl_;
  if (!m.emergency_armed.load()) {
    return;
  }
  [[maybe_unused]] const ssize_t n = ::write(m.out_fd, m.reset_bytes.data(), m.reset_length);
  ::tcsetattr(m.out_fd, TCSANOW, &m.saved_out);
  if (m.have_saved_in) {
    ::tcsetattr(m.in_fd, TCSANOW, &m.saved_in);
  }
}

void Terminal::requestStop(int signal_number) {
  Impl& m = *impl_;
  m.stop_signal.store(signal_number);
  if (m.wake_pipe[1] >= 0) {
    const char byte = 's';
    [[maybe_unused]] const ssize_t n = ::write(m.wake_pipe[1], &byte, 1);
  }
}

}  // namespace vellora

// Last in the file: <term.h> defines a macro for every capability name (bell, lines, columns ...).
#include <term.h>

namespace vellora {
namespace {

// newterm leaks its half-built screen when the terminal type is unknown, so the type is looked up
// on its own first.
bool terminalTypeKnown(int fd) {
  TERMINAL* const previous = cur_term;
  int status = 0;
  if (setupterm(nullptr, fd, &status) != OK) {
    return false;
  }
  del_curterm(set_curterm(previous));
  return true;
}

}  // namespace
}  // namespace vellora
