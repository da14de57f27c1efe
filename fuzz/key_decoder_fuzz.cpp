// Fuzzes the terminal's key decoder directly: a mix of things typed (plain characters, escape
// sequences nobody decoded, keys the terminal library decoded, characters of the code page in
// UTF-8, a lone Esc) arrives on a virtual clock, each one's bytes with gaps a terminal leaves
// inside one key, and with any pause between them. Each thing typed must come out as exactly one
// key, and no sequence may turn up as a character of the text; plain characters,
// code page characters, decoded keys and the lone Esc must come out as themselves, in order.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/keys.h"
#include "terminal/key_decoder.h"
#include "terminal/key_sequences.h"

namespace {

using vellora::Key;
using vellora::terminal::KeyDecoder;
using vellora::KeyKind;
using vellora::terminal::RawInput;

constexpr int kHomeCode = 0x106;
constexpr int kF5Code = 0x10D;
constexpr int kUnboundCode = 0x1FF;

// One thing typed: its items, each with the time it arrives after the previous one, and the key it
// must decode to (none where only "one key, no character of it" is known).
struct Token {
  std::vector<RawInput> items;
  std::vector<int> gaps_ms;
  std::optional<Key> key;
  bool sequence = false;  // must not come out as a character
  std::string text;       // for the failure report
};

[[noreturn]] void fail(const char* what, const std::vector<Token>& tokens) {
  std::fprintf(stderr, "key decoder: %s; typed:", what);
  for (const Token& token : tokens) {
    std::fprintf(stderr, " [%s]", token.text.c_str());
  }
  std::fprintf(stderr, "\n");
  std::abort();
}

void addBytes(Token& token, const std::string& bytes, FuzzedDataProvider& in, bool esc_prefix) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    token.items.push_back(RawInput::byte(static_cast<std::uint8_t>(bytes[i])));
    // The byte after an Esc comes with it; the others within the gap of one key.
    const bool with_previous = i == 0 || (esc_prefix && i == 1);
    token.gaps_ms.push_back(with_previous ? 0 : in.ConsumeIntegralInRange(0, 24));
  }
  for (const char c : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
    token.text += hex;
  }
}

Token plainToken(FuzzedDataProvider& in) {
  Token token;
  // Printable ASCII, Enter, Tab and Backspace (DEL): bytes that stand for themselves.
  const auto pick = in.ConsumeIntegralInRange<int>(0, 97);
  if (pick == 95) {
    addBytes(token, "\r", in, false);
    token.key = Key::chr(13);
  } else if (pick == 96) {
    addBytes(token, "\t", in, false);
    token.key = Key::chr(9);
  } else if (pick == 97) {
    addBytes(token, "\x7f", in, false);
    token.key = Key::of(KeyKind::backspace);
  } else {
    const char c = static_cast<char>(0x20 + pick);
    addBytes(token, std::string(1, c), in, false);
    token.key = Key::chr(static_cast<std::uint8_t>(c));
  }
  return token;
}

Token sequenceToken(FuzzedDataProvider& in) {
  static constexpr char kFinals[] = "ABCDEFGHIJKLNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz~@";
  static constexpr char kAltKeys[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNPQRSTUVWXYZ0123456789";
  Token token;
  token.sequence = true;
  std::string bytes = "\x1b";
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: {  // a control sequence: ESC [ parameters final
      bytes += '[';
      const int length = in.ConsumeIntegralInRange(0, 6);
      for (int i = 0; i < length; ++i) {
        bytes += "0123456789;"[in.ConsumeIntegralInRange(0, 10)];
      }
      bytes += kFinals[in.ConsumeIntegralInRange<std::size_t>(0, sizeof kFinals - 2)];
      break;
    }
    case 1:  // SS3: ESC O, perhaps a modifier digit, final
      bytes += 'O';
      if (in.ConsumeBool()) {
        bytes += static_cast<char>('2' + in.ConsumeIntegralInRange(0, 6));
      }
      bytes += kFinals[in.ConsumeIntegralInRange<std::size_t>(0, sizeof kFinals - 2)];
      break;
    case 2: {  // one of the common sequences, which the terminal library did not learn
      const std::span<const vellora::terminal::KeySequence> common = vellora::terminal::commonKeySequences();
      bytes = std::string(common[in.ConsumeIntegralInRange<std::size_t>(0, common.size() - 1)].bytes);
      break;
    }
    default:  // Alt with a letter or a digit
      bytes += kAltKeys[in.ConsumeIntegralInRange<std::size_t>(0, sizeof kAltKeys - 2)];
      break;
  }
  addBytes(token, bytes, in, true);
  return token;
}

Token keyCodeToken(FuzzedDataProvider& in) {
  Token token;
  const bool after_esc = in.ConsumeBool();
  if (after_esc) {
    token.items.push_back(RawInput::byte(27));
    token.gaps_ms.push_back(0);
    token.text = "1b ";
  }
  switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
      token.items.push_back(RawInput::keyCode(kHomeCode));
      token.key = after_esc ? Key::of(KeyKind::unknown) : Key::of(KeyKind::home);
      token.text += "<home>";
      break;
    case 1:
      token.items.push_back(RawInput::keyCode(kF5Code));
      token.key = Key::of(after_esc ? KeyKind::modifiedFunction : KeyKind::function, 5);
      token.text += "<f5>";
      break;
    default:
      token.items.push_back(RawInput::keyCode(kUnboundCode));
      token.key = Key::of(KeyKind::unknown);
      token.text += "<unbound>";
      break;
  }
  token.gaps_ms.push_back(0);
  return token;
}

Token codePageToken(FuzzedDataProvider& in) {
  // A character of the code page beyond ASCII, typed in UTF-8.
  const auto code = static_cast<std::uint8_t>(in.ConsumeIntegralInRange(0x80, 0xFF));
  const char32_t ch = vellora::cp437ToUnicode(code);
  std::string utf8;
  if (ch < 0x800) {
    utf8 += static_cast<char>(0xC0 | (ch >> 6));
  } else {
    utf8 += static_cast<char>(0xE0 | (ch >> 12));
    utf8 += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
  }
  utf8 += static_cast<char>(0x80 | (ch & 0x3F));
  Token token;
  addBytes(token, utf8, in, false);
  token.key = Key::chr(code);
  return token;
}

Token loneEscToken() {
  Token token;
  token.items.push_back(RawInput::byte(27));
  token.gaps_ms.push_back(0);
  token.key = Key::chr(27);
  token.text = "1b";
  return token;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
    std::perror("setlocale C.UTF-8");
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<Token> tokens;
  std::vector<int> pauses_ms;  // before each token
  while (in.remaining_bytes() > 0 && tokens.size() < 256) {
    int pause = in.ConsumeIntegralInRange(0, 100);
    switch (in.ConsumeIntegralInRange(0, 5)) {
      case 0:
      case 1:
        tokens.push_back(plainToken(in));
        break;
      case 2:
        tokens.push_back(sequenceToken(in));
        break;
      case 3:
        tokens.push_back(keyCodeToken(in));
        break;
      case 4:
        tokens.push_back(codePageToken(in));
        break;
      default:
        tokens.push_back(loneEscToken());
        break;
    }
    // Only what arrives together with an Esc can belong to it: whatever follows a lone Esc comes later.
    if (!pauses_ms.empty() && tokens[tokens.size() - 2].key == Key::chr(27) &&
        !tokens[tokens.size() - 2].sequence) {
      pause = std::max(pause, 1);
    }
    pauses_ms.push_back(pause);
  }
  // Ctrl-A marks the end: the keys before it are the decoding of what was typed.
  Token sentinel;
  sentinel.items.push_back(RawInput::byte(1));
  sentinel.gaps_ms.push_back(0);
  sentinel.key = Key::chr(1);
  tokens.push_back(sentinel);
  pauses_ms.push_back(in.ConsumeIntegralInRange(1, 100));

  KeyDecoder decoder({{kHomeCode, Key::of(KeyKind::home)}, {kF5Code, Key::of(KeyKind::function, 5)}});
  std::vector<Key> keys;
  int now_ms = 0;
  // As the terminal drives it: a wait for the rest of a key ends at its deadline when nothing comes
  // first; after each arrival the decoder hears that nothing more came with it.
  const auto arrive = [&](const RawInput& item, int gap_ms) {
    now_ms += gap_ms;
    const KeyDecoder::Time now = KeyDecoder::Time{} + std::chrono::milliseconds(now_ms);
    if (const std::optional<KeyDecoder::Time> deadline = decoder.deadline(); deadline && *deadline < now) {
      decoder.expire(*deadline);
    }
    decoder.push(item, now);
  };
  for (std::size_t t = 0; t < tokens.size(); ++t) {
    for (std::size_t i = 0; i < tokens[t].items.size(); ++i) {
      arrive(tokens[t].items[i], i == 0 ? pauses_ms[t] : tokens[t].gaps_ms[i]);
      // Nothing else arrives at this moment unless the next item comes with no gap.
      const bool more_now = i + 1 < tokens[t].items.size() ? tokens[t].gaps_ms[i + 1] == 0
                                                           : t + 1 < tokens.size() && pauses_ms[t + 1] == 0;
      if (!more_now) {
        decoder.expire(KeyDecoder::Time{} + std::chrono::milliseconds(now_ms));
      }
      while (const std::optional<Key> key = decoder.take()) {
        keys.push_back(*key);
      }
    }
  }
  if (const std::optional<KeyDecoder::Time> deadline = decoder.deadline()) {
    decoder.expire(*deadline);
  }
  while (const std::optional<Key> key = decoder.take()) {
    keys.push_back(*key);
  }

  if (keys.size() != tokens.size()) {
    fail(keys.size() < tokens.size() ? "fewer keys than typed: a sequence swallowed what followed it"
                                     : "more keys than typed: something came out in pieces",
         tokens);
  }
  for (std::size_t t = 0; t < tokens.size(); ++t) {
    const Token& token = tokens[t];
    if (token.key && !(keys[t] == *token.key)) {
      fail("a key did not come out as itself", tokens);
    }
    if (token.sequence && keys[t].kind == KeyKind::character) {
      fail("an escape sequence came out as a character", tokens);
    }
  }
  return 0;
}
