#include "terminal/key_source.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/run_error.h"
#include "terminal/curses_api.h"
#include "terminal/key_sequences.h"
#include "terminal/terminal_session.h"

namespace vellora::terminal {
namespace {

// Key codes for sequences this backend binds itself, clear of ncurses's own and extended codes
// (ncurses stores key codes in 16 bits).
constexpr int kFirstOwnKeyCode = 0x2000;

struct CodeKey {
  int code;
  Key key;
};

// ncurses's own key codes. Shifted forms are the plain keys: Shift does not change them on the PC
// keyboard. The keypad's corners (A1, A3, C1, C3) are its Home, PgUp, End and PgDn.
const CodeKey kCursesCodes[] = {
    {KEY_BACKSPACE, Key::of(KeyKind::backspace)},
    {KEY_DC, Key::of(KeyKind::del)},
    {KEY_SDC, Key::of(KeyKind::del)},
    {KEY_IC, Key::of(KeyKind::insert)},
    {KEY_SIC, Key::of(KeyKind::insert)},
    {KEY_HOME, Key::of(KeyKind::home)},
    {KEY_SHOME, Key::of(KeyKind::home)},
    {KEY_FIND, Key::of(KeyKind::home)},
    {KEY_A1, Key::of(KeyKind::home)},
    {KEY_END, Key::of(KeyKind::end)},
    {KEY_SEND, Key::of(KeyKind::end)},
    {KEY_SELECT, Key::of(KeyKind::end)},
    {KEY_C1, Key::of(KeyKind::end)},
    {KEY_LEFT, Key::of(KeyKind::left)},
    {KEY_SLEFT, Key::of(KeyKind::left)},
    {KEY_RIGHT, Key::of(KeyKind::right)},
    {KEY_SRIGHT, Key::of(KeyKind::right)},
    {KEY_UP, Key::of(KeyKind::up)},
    {KEY_SR, Key::of(KeyKind::up)},
    {KEY_DOWN, Key::of(KeyKind::down)},
    {KEY_SF, Key::of(KeyKind::down)},
    {KEY_PPAGE, Key::of(KeyKind::pageUp)},
    {KEY_SPREVIOUS, Key::of(KeyKind::pageUp)},
    {KEY_A3, Key::of(KeyKind::pageUp)},
    {KEY_NPAGE, Key::of(KeyKind::pageDown)},
    {KEY_SNEXT, Key::of(KeyKind::pageDown)},
    {KEY_C3, Key::of(KeyKind::pageDown)},
    {KEY_ENTER, Key::of(KeyKind::enter)},
    {KEY_BTAB, Key::of(KeyKind::shiftTab)},
};

// Extended key names of terminal descriptions: without a digit the name is the Shift form, 2 to
// 7 are xterm's modifier parameters.
struct NamedKey {
  const char* base;
  KeyKind plain;
  KeyKind ctrl;
};
const NamedKey kNamedKeys[] = {
    {"kLFT", KeyKind::left, KeyKind::ctrlLeft},     {"kRIT", KeyKind::right, KeyKind::ctrlRight},
    {"kUP", KeyKind::up, KeyKind::unknown},         {"kDN", KeyKind::down, KeyKind::unknown},
    {"kHOM", KeyKind::home, KeyKind::ctrlHome},     {"kEND", KeyKind::end, KeyKind::ctrlEnd},
    {"kPRV", KeyKind::pageUp, KeyKind::ctrlPageUp}, {"kNXT", KeyKind::pageDown, KeyKind::ctrlPageDown},
    {"kDC", KeyKind::del, KeyKind::unknown},        {"kIC", KeyKind::insert, KeyKind::unknown},
};

// The key each key code stands for, after teaching ncurses the common sequences it lacks. The
// first meaning given to a code stays: the terminal description's own binding wins.
std::unordered_map<int, Key> buildKeyCodes() {
  std::unordered_map<int, Key> codes;
  auto put = [&codes](int code, Key key) { codes.emplace(code, key); };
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
  for (const CodeKey& c : kCursesCodes) {
    put(c.code, c.key);
  }
  for (int n = 1; n <= 12; ++n) {
    put(KEY_F(n), Key::of(KeyKind::function, static_cast<std::uint8_t>(n)));
  }
  // Terminal descriptions number Shift-F1 as F13, Ctrl-F1 as F25, Alt-F1 as F49 ...
  for (int n = 13; n <= 63; ++n) {
    put(KEY_F(n), Key::of(KeyKind::modifiedFunction, static_cast<std::uint8_t>((n - 1) % 12 + 1)));
  }
  for (const NamedKey& n : kNamedKeys) {
    for (int m = 1; m <= 7; ++m) {
      const std::string name = m == 1 ? std::string(n.base) : std::string(n.base) + std::to_string(m);
      const char* seq = tigetstr(name.c_str());
      if (!curses::validCapability(seq)) {
        continue;
      }
      const int code = key_defined(seq);
      if (code > 0) {
        put(code, keyForModifier(m == 1 ? 2 : m, n.plain, n.ctrl));
      }
    }
  }

  int next_code = kFirstOwnKeyCode;
  for (const KeySequence& sequence : commonKeySequences()) {
    const std::string bytes(sequence.bytes);
    const int code = key_defined(bytes.c_str());
    if (code == 0) {
      if (define_key(bytes.c_str(), next_code) == OK) {
        put(next_code, sequence.key);
        ++next_code;
      }
    } else if (code > 0) {
      put(code, sequence.key);
    }
  }
  return codes;
}

}  // namespace

CursesKeySource::CursesKeySource(const TerminalSession& session, const WakePipe& wake,
                                 const std::atomic<int>& stop_signal, std::function<void()> on_window_change)
    : session_(session),
      wake_(wake),
      stop_signal_(stop_signal),
      on_window_change_(std::move(on_window_change)) {}

void CursesKeySource::open() {
  decoder_ = KeyDecoder(buildKeyCodes());
  drained_ = false;
  input_seen_ = false;
}

void CursesKeySource::close() {
  decoder_ = KeyDecoder();
}

void CursesKeySource::throwIfStopped() const {
  const int signal_number = stop_signal_.load();
  if (signal_number != 0) {
    throw StopRequest(signal_number);
  }
}

// Bytes, not wide characters: wget_wch drops a partly arrived UTF-8 character when its timeout
// runs out, so the decoder puts multibyte characters together.
std::optional<RawInput> CursesKeySource::readRaw() {
  if (drained_) {
    return std::nullopt;
  }
  // Otherwise ncurses polls before it reads.
  wtimeout(stdscr, input_seen_ ? -1 : 0);
  input_seen_ = false;
  const int value = wgetch(stdscr);
  if (value == ERR) {
    drained_ = true;
    return std::nullopt;
  }
  if (value >= KEY_MIN) {
    return RawInput::keyCode(value);
  }
  return RawInput::byte(static_cast<std::uint8_t>(value));
}

CursesKeySource::Woken CursesKeySource::waitForInput(std::optional<Clock::time_point> until) {
  for (;;) {
    throwIfStopped();
    int timeout_ms = -1;
    if (until) {
      const Clock::duration left = *until - Clock::now();
      if (left <= Clock::duration::zero()) {
        return Woken::timeout;
      }
      timeout_ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    }
    pollfd fds[2] = {{session_.inFd(), POLLIN, 0}, {wake_.readFd(), POLLIN, 0}};
    const int rc = ::poll(fds, 2, timeout_ms);
    drained_ = false;
    input_seen_ = false;
    if (rc < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw StopRequest(SIGHUP);
    }
    if (rc == 0) {
      return Woken::timeout;
    }
    if (fds[1].revents != 0) {
      wake_.drain();
      throwIfStopped();
      on_window_change_();
      return Woken::other;
    }
    if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      throw StopRequest(SIGHUP);
    }
    if ((fds[0].revents & POLLIN) != 0) {
      input_seen_ = true;
      return Woken::input;
    }
  }
}

bool CursesKeySource::fill(bool block) {
  throwIfStopped();
  // Items read one after another without a wait in between arrived together. Keys are handed
  // over only once no key is begun: until then, what arrives may still belong to it, and the
  // time the caller spends with the keys would be taken for a gap in the input.
  const auto whole = [this] { return decoder_.keyReady() && !decoder_.deadline(); };
  Clock::time_point arrived = Clock::now();
  bool woken_by_input = false;
  for (;;) {
    if (whole()) {
      return true;
    }
    if (const std::optional<RawInput> raw = readRaw()) {
      woken_by_input = false;
      if (raw->kind == RawInput::Kind::keyCode && raw->value == KEY_RESIZE) {
        decoder_.interrupt();
        on_window_change_();
      } else {
        decoder_.push(*raw, arrived);
      }
      continue;
    }
    if (woken_by_input) {
      // The line said it had bytes but ncurses could not read them: the terminal is gone.
      int pending = 0;
      if (::ioctl(session_.inFd(), FIONREAD, &pending) == 0 && pending > 0) {
        throw StopRequest(SIGHUP);
      }
      if (!decoder_.deadline()) {
        return false;
      }
    }
    decoder_.expire(Clock::now());
    if (whole()) {
      return true;
    }
    if (const std::optional<Clock::time_point> deadline = decoder_.deadline()) {
      // Part of a key has come: wait for the rest, or for its time to run out.
      const Woken woken = waitForInput(*deadline);
      woken_by_input = woken == Woken::input;
      if (woken == Woken::timeout) {
        // Whatever is read from now on came after the key's time.
        decoder_.expire(*deadline);
      }
    } else if (!block || waitForInput(std::nullopt) != Woken::input) {
      return false;
    } else {
      woken_by_input = true;
    }
    arrived = Clock::now();
  }
}

void CursesKeySource::discard() {
  decoder_.clear();
  input_seen_ = false;
  flushinp();
  ::tcflush(session_.inFd(), TCIFLUSH);
}

}  // namespace vellora::terminal
