// Fuzzes the terminal's key decoder: the Terminal reads a pseudo-terminal into which the target
// types a mix of plain characters and escape sequences, all at once, as a fast typist or a paste
// would. However the sequences look (known keys, unknown parameters, Alt with a key), each must
// come out as exactly one key and none of its bytes may turn up as a character of the text; every
// plain character must come out as itself, in order.
#include <fuzzer/FuzzedDataProvider.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "console/keys.h"
#include "terminal/terminal.h"

namespace {

using vellora::Key;
using vellora::KeyKind;

void check(bool condition, const char* what, const std::string& typed) {
  if (!condition) {
    std::fprintf(stderr, "key decoder: %s; typed:", what);
    for (const char c : typed) {
      std::fprintf(stderr, " %02x", static_cast<unsigned char>(c));
    }
    std::fprintf(stderr, "\n");
    std::abort();
  }
}

struct Pty {
  int master = -1;
  int slave = -1;
  std::unique_ptr<vellora::Terminal> terminal;
};

Pty& pty() {
  static Pty* const opened = [] {
    auto* p = new Pty;
    winsize size{};
    size.ws_row = 30;
    size.ws_col = 80;
    if (openpty(&p->master, &p->slave, nullptr, nullptr, &size) != 0) {
      std::perror("openpty");
      std::abort();
    }
    p->terminal = std::make_unique<vellora::Terminal>(p->slave, p->slave);
    p->terminal->open(std::source_location::current());
    return p;
  }();
  return *opened;
}

// One thing typed, and the key it must decode to (for plain characters).
struct Token {
  std::string bytes;
  bool plain = false;
  Key key{};
};

Token plainToken(FuzzedDataProvider& in) {
  // Printable ASCII, Enter, Tab and Backspace (DEL): bytes that stand for themselves.
  const auto pick = in.ConsumeIntegralInRange<int>(0, 97);
  if (pick == 95) {
    return Token{"\r", true, Key::chr(13)};
  }
  if (pick == 96) {
    return Token{"\t", true, Key::chr(9)};
  }
  if (pick == 97) {
    return Token{"\x7f", true, Key::of(KeyKind::backspace)};
  }
  const char c = static_cast<char>(0x20 + pick);
  return Token{std::string(1, c), true, Key::chr(static_cast<std::uint8_t>(c))};
}

Token sequenceToken(FuzzedDataProvider& in) {
  static constexpr char kFinals[] = "ABCDEFGHIJKLNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz~@";
  static constexpr char kAltKeys[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNPQRSTUVWXYZ0123456789";
  std::string bytes = "\x1b";
  switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0: {  // a control sequence: ESC [ parameters final
      bytes += '[';
      const int length = in.ConsumeIntegralInRange(0, 6);
      for (int i = 0; i < length; ++i) {
        bytes += "0123456789;"[in.ConsumeIntegralInRange(0, 10)];
      }
      bytes += kFinals[in.ConsumeIntegralInRange<std::size_t>(0, sizeof kFinals - 2)];
      break;
    }
    case 1:  // SS3: ESC O final
      bytes += 'O';
      bytes += kFinals[in.ConsumeIntegralInRange<std::size_t>(0, sizeof kFinals - 2)];
      break;
    default:  // Alt with a letter or a digit
      bytes += kAltKeys[in.ConsumeIntegralInRange<std::size_t>(0, sizeof kAltKeys - 2)];
      break;
  }
  return Token{bytes, false, Key{}};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TERM", "xterm-256color", 1);
  unsetenv("LINES");
  unsetenv("COLUMNS");
  std::setlocale(LC_ALL, "C.UTF-8");
  pty();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<Token> tokens;
  std::string typed;
  // Well below the pseudo-terminal's buffer, so that writing everything first cannot block.
  while (in.remaining_bytes() > 0 && typed.size() < 1024) {
    tokens.push_back(in.ConsumeBool() ? plainToken(in) : sequenceToken(in));
    typed += tokens.back().bytes;
  }
  // Ctrl-A marks the end: the keys before it are the decoding of what was typed.
  const Key sentinel = Key::chr(1);
  typed += '\x01';
  Pty& p = pty();
  // libFuzzer's own timer signal can interrupt the write.
  for (std::size_t done = 0; done < typed.size();) {
    const ssize_t put = write(p.master, typed.data() + done, typed.size() - done);
    if (put < 0 && errno != EINTR) {
      std::perror("write");
      std::abort();
    }
    done += put > 0 ? static_cast<std::size_t>(put) : 0;
  }
  // The terminal's own output (nothing is presented, but open() wrote its set-up) is not needed.
  tcflush(p.master, TCIFLUSH);

  for (const Token& token : tokens) {
    const Key key = p.terminal->waitKey();
    check(!(key == sentinel), "fewer keys than typed: a sequence swallowed what followed it", typed);
    if (token.plain) {
      check(key == token.key, "a plain character did not come out as itself", typed);
    } else if (key.kind == KeyKind::character) {
      check(token.bytes.find(static_cast<char>(key.code), 1) == std::string::npos,
            "a byte of an escape sequence came out as a character", typed);
    }
  }
  check(p.terminal->waitKey() == sentinel, "more keys than typed: a sequence came out in pieces", typed);
  return 0;
}
