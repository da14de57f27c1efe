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
#include "text/cp437.h"

namespace vellora::terminal {
namespace {

// Key codes for sequences this backend binds itself, clear of ncurses's own and extended codes
// (ncurses stores key codes in 16 bits).
constexpr int kFirstOwnKeyCode = 0x2000;

struct CodeKey {
  int code;
  PcKey key;
  PcModifiers modifiers = {};
};

constexpr PcModifiers kShift{.shift = true};

// ncurses's own key codes, with the Shift forms it has codes for. Terminals send the VT220's Find
// and Select for Home and End; the keypad's corners A1, A3, C1 and C3 are its 7, 9, 1 and 3.
const CodeKey kCursesCodes[] = {
    {KEY_BACKSPACE, PcKey::backspace},
    {KEY_DC, PcKey::del},
    {KEY_SDC, PcKey::del, kShift},
    {KEY_IC, PcKey::insert},
    {KEY_SIC, PcKey::insert, kShift},
    {KEY_HOME, PcKey::home},
    {KEY_SHOME, PcKey::home, kShift},
    {KEY_FIND, PcKey::home},
    {KEY_A1, PcKey::kp7},
    {KEY_END, PcKey::end},
    {KEY_SEND, PcKey::end, kShift},
    {KEY_SELECT, PcKey::end},
    {KEY_C1, PcKey::kp1},
    {KEY_LEFT, PcKey::left},
    {KEY_SLEFT, PcKey::left, kShift},
    {KEY_RIGHT, PcKey::right},
    {KEY_SRIGHT, PcKey::right, kShift},
    {KEY_UP, PcKey::up},
    {KEY_SR, PcKey::up, kShift},
    {KEY_DOWN, PcKey::down},
    {KEY_SF, PcKey::down, kShift},
    {KEY_PPAGE, PcKey::pageUp},
    {KEY_SPREVIOUS, PcKey::pageUp, kShift},
    {KEY_A3, PcKey::kp9},
    {KEY_NPAGE, PcKey::pageDown},
    {KEY_SNEXT, PcKey::pageDown, kShift},
    {KEY_C3, PcKey::kp3},
    {KEY_ENTER, PcKey::kpEnter},
    {KEY_BTAB, PcKey::tab, kShift},
};

// Extended key names of terminal descriptions: without a digit the name is the Shift form, 2 to
// 7 are xterm's modifier parameters.
struct NamedKey {
  const char* base;
  PcKey key;
};
const NamedKey kNamedKeys[] = {
    {"kLFT", PcKey::left}, {"kRIT", PcKey::right}, {"kUP", PcKey::up},      {"kDN", PcKey::down},
    {"kHOM", PcKey::home}, {"kEND", PcKey::end},   {"kPRV", PcKey::pageUp}, {"kNXT", PcKey::pageDown},
    {"kDC", PcKey::del},   {"kIC", PcKey::insert},
};

// The keystroke each key code stands for, after teaching ncurses the common sequences it lacks. The
// first meaning given to a code stays: the terminal description's own binding wins.
std::unordered_map<int, Keystroke> buildKeyCodes() {
  std::unordered_map<int, Keystroke> codes;
  auto put = [&codes](int code, Keystroke keystroke) { codes.emplace(code, keystroke); };
  // A key whose terminal description binds it to one byte (the Linux console's suspend key is ^Z) is
  // still that byte for the line editor, and a byte beyond ASCII (the IBM PC's descriptions) its
  // character of the code page.
  for (int code = KEY_MIN; code <= KEY_MAX; ++code) {
    char* bound = keybound(code, 0);
    if (bound == nullptr) {
      continue;
    }
    if (bound[0] != '\0' && bound[1] == '\0') {
      const auto byte = static_cast<std::uint8_t>(bound[0]);
      put(code, byte < 0x80 ? keystrokeOfByte(byte) : Keystroke::typed(cp437ToUnicode(byte)));
    }
    std::free(bound);
  }
  for (const CodeKey& c : kCursesCodes) {
    put(c.code, Keystroke::pressed(c.key, c.modifiers));
  }
  for (int n = 1; n <= 12; ++n) {
    put(KEY_F(n), Keystroke::pressed(functionKey(n)));
  }
  // Terminal descriptions number Shift-F1 as F13, Ctrl-F1 as F25, Ctrl-Shift-F1 as F37, Alt-F1 as
  // F49 and Alt-Shift-F1 as F61.
  constexpr PcModifiers kFunctionModifiers[] = {{.shift = true},
                                                {.ctrl = true},
                                                {.shift = true, .ctrl = true},
                                                {.alt = true},
                                                {.shift = true, .alt = true}};
  for (int n = 13; n <= 63; ++n) {
    put(KEY_F(n), Keystroke::pressed(functionKey((n - 1) % 12 + 1), kFunctionModifiers[(n - 13) / 12]));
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
        put(code, Keystroke::pressed(n.key, xtermModifiers(m == 1 ? 2 : m)));
      }
    }
  }

  int next_code = kFirstOwnKeyCode;
  for (const KeySequence& sequence : commonKeySequences()) {
    const std::string bytes(sequence.bytes);
    const int code = key_defined(bytes.c_str());
    if (code == 0) {
      if (define_key(bytes.c_str(), next_code) == OK) {
        put(next_code, sequence.keystroke);
        ++next_code;
      }
    } else if (code > 0) {
      put(code, sequence.keystroke);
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
