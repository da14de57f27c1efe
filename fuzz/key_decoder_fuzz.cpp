// Fuzzes the terminal's key decoder, and the PC keyboard behind it: a mix of things typed (plain
// characters and control codes, escape sequences nobody decoded, sequences broken off or longer
// than any key's, keys the terminal library decoded, characters of the code page in UTF-8,
// characters left unfinished, bytes that start no character, a lone Esc) arrives on a virtual
// clock, each one's bytes with gaps a terminal leaves inside one key, and with any pause between
// them. The reader sometimes takes its time between two items that arrived together (the game
// handles the keys it got before it reads on). Each thing typed must come out as exactly one
// keystroke, decoded keys as their keystrokes, and the game's key for it goes through the PC
// keyboard: no byte of an escape sequence may ever turn up as a typed character, so the characters
// the game gets are exactly the ones typed, in order, and plain characters, control codes, code page
// characters and the lone Esc reach it as themselves. The PC keyboard, fed every keystroke as one
// keyboard, gives each press one key at most and only when it takes the press, its state never
// changes what a press gives, and the code typed with Alt on the keypad (Esc before the keypad's
// keys) is the one its digits make.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "keyboard/keys.h"
#include "keyboard/pc_keyboard.h"
#include "terminal/key_decoder.h"
#include "terminal/key_sequences.h"
#include "terminal/keystroke.h"
#include "text/cp437.h"
#include "text/utf8.h"

namespace {

using vellora::Key;
using vellora::KeyKind;
using vellora::PcKey;
using vellora::PcKeyboard;
using vellora::PcKeys;
using vellora::PcPress;
using vellora::terminal::KeyDecoder;
using vellora::terminal::Keystroke;
using vellora::terminal::RawInput;

// Key codes as the terminal library hands them over, and what they stand for: keys, keypad digits
// (as descriptions bind the keypad's corners and middle), a character (the keypad's 0 in
// application mode) and a control character (a description's key bound to ^Z).
struct KeyCode {
  int code;
  Keystroke keystroke;
};
const KeyCode kKeyCodes[] = {
    {0x106, Keystroke::pressed(PcKey::home)},        {0x10D, Keystroke::pressed(PcKey::f5)},
    {0x1C1, Keystroke::pressed(PcKey::kp7)},         {0x1C3, Keystroke::pressed(PcKey::kp9)},
    {0x1C5, Keystroke::pressed(PcKey::kp5)},         {0x1C7, Keystroke::pressed(PcKey::kp1)},
    {0x1C9, Keystroke::pressed(PcKey::kp3)},         {0x1F0, Keystroke::typed('0')},
    {0x1F1, vellora::terminal::keystrokeOfByte(26)},
};
constexpr int kUnboundCode = 0x1FF;

// The digit of a keypad key, or -1.
int keypadDigit(PcKey key) {
  switch (key) {
    case PcKey::kp7:
      return 7;
    case PcKey::kp9:
      return 9;
    case PcKey::kp5:
      return 5;
    case PcKey::kp1:
      return 1;
    case PcKey::kp3:
      return 3;
    default:
      return -1;
  }
}

// The longest a terminal leaves between two bytes of one key, and a pause that surely ends a key.
constexpr int kWithinKeyMs = 24;
constexpr int kPastKeyMs = 26;

// How a thing typed ends, and so what may follow it at once.
enum class Ending : std::uint8_t {
  whole,          // it is complete by itself
  alone,          // a lone Esc: nothing may arrive together with it
  sequenceOpen,   // a sequence broken off: only an item no sequence holds may follow within its gap
  characterOpen,  // an unfinished character: only a byte that continues none may follow within its gap
};

// One thing typed: its items, each with the time it arrives after the previous one, the keystroke
// it must decode to or the key the game must get for it (none where only "one key, no character of
// it" is known).
struct Token {
  std::vector<RawInput> items;
  std::vector<int> gaps_ms;
  // For an item that arrives with the one before it: how long the reader takes before it reads it.
  std::vector<int> read_delays_ms;
  std::optional<Keystroke> keystroke;
  std::optional<Key> key;
  bool sequence = false;  // must not come out as a character
  Ending ending = Ending::whole;
  // Alt is let go after it: the PC keyboard hands over the code typed on the keypad, if any.
  bool alt_released = false;
};

// What the decoder was told, for the failure report: "1b@5" an item at 5 ms (bytes in hex, key
// codes as k and their number), "|5" nothing more by 5 ms, "/" where one thing typed ends.
[[noreturn]] void fail(const char* what, const std::string& trace) {
  std::fprintf(stderr, "key decoder: %s\n%s\n", what, trace.c_str());
  std::abort();
}

int readDelay(FuzzedDataProvider& in) {
  return in.ConsumeIntegralInRange(0, 7) == 0 ? in.ConsumeIntegralInRange(1, 100) : 0;
}

void addItem(Token& token, RawInput item, int gap_ms, FuzzedDataProvider& in) {
  token.items.push_back(item);
  token.gaps_ms.push_back(gap_ms);
  token.read_delays_ms.push_back(readDelay(in));
}

void addBytes(Token& token, const std::string& bytes, FuzzedDataProvider& in, bool esc_prefix) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The byte after an Esc comes with it; the others within the gap of one key.
    const bool with_previous = i == 0 || (esc_prefix && i == 1);
    addItem(token, RawInput::byte(static_cast<std::uint8_t>(bytes[i])),
            with_previous ? 0 : in.ConsumeIntegralInRange(0, kWithinKeyMs), in);
  }
}

Token plainToken(FuzzedDataProvider& in) {
  Token token;
  // Printable ASCII, the control codes but Esc, and Backspace (DEL): bytes that stand for
  // themselves, as terminals send Ctrl with a letter, Enter and Tab. ^H and DEL are Backspace.
  const auto pick = in.ConsumeIntegralInRange<int>(0, 95 + 32);
  if (pick >= 95 && pick < 95 + 32 && pick - 95 != 27) {
    const auto code = static_cast<std::uint8_t>(pick - 95);
    addBytes(token, std::string(1, static_cast<char>(code)), in, false);
    token.key = code == 8 ? Key::of(KeyKind::backspace) : Key::chr(code);
  } else if (pick >= 95) {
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

// A sequence that no terminal sends: Esc [ or Esc O, parameters, and then a final byte after any
// number of them (more than any key has), or nothing: the sequence is broken off.
Token brokenSequenceToken(FuzzedDataProvider& in) {
  Token token;
  token.sequence = true;
  std::string bytes = in.ConsumeBool() ? "\x1b[" : "\x1bO";
  const int length = in.ConsumeBool() ? in.ConsumeIntegralInRange(0, 4) : in.ConsumeIntegralInRange(0, 80);
  for (int i = 0; i < length; ++i) {
    // Parameter and intermediate bytes; not '$', which ends rxvt's sequences.
    char c = static_cast<char>(in.ConsumeIntegralInRange(0x20, 0x3F));
    if (c == '$') {
      c = ';';
    }
    bytes += c;
  }
  if (in.ConsumeBool()) {
    char final = static_cast<char>(in.ConsumeIntegralInRange(0x40, 0x7E));
    if (bytes == "\x1b[" && final == '[') {
      final = '~';  // Esc [ [ begins the Linux console's function keys
    }
    bytes += final;
  } else {
    token.ending = Ending::sequenceOpen;
  }
  addBytes(token, bytes, in, true);
  return token;
}

// The first bytes of a UTF-8 character whose last bytes never come.
Token unfinishedCharacterToken(FuzzedDataProvider& in) {
  // Leads that take any continuation byte: two, three and four bytes long.
  static constexpr std::uint8_t kLeads[] = {0xC2, 0xC3, 0xD0, 0xDF, 0xE1, 0xE2, 0xEC, 0xEF, 0xF1, 0xF3};
  const std::uint8_t lead = kLeads[in.ConsumeIntegralInRange<std::size_t>(0, sizeof kLeads - 1)];
  const int length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  std::string bytes(1, static_cast<char>(lead));
  const int continuations = in.ConsumeIntegralInRange(0, length - 2);
  for (int i = 0; i < continuations; ++i) {
    bytes += static_cast<char>(in.ConsumeIntegralInRange(0x80, 0xBF));
  }
  Token token;
  addBytes(token, bytes, in, false);
  token.key = Key::of(KeyKind::unknown);
  token.ending = Ending::characterOpen;
  return token;
}

// A byte that no UTF-8 character starts with. (The C library takes F5 to FD for the leads of the
// longer forms of old, which then wait for their continuation bytes.)
Token invalidByteToken(FuzzedDataProvider& in) {
  static constexpr std::uint8_t kOthers[] = {0xC0, 0xC1, 0xFE, 0xFF};
  const std::uint8_t byte = in.ConsumeBool()
                                ? static_cast<std::uint8_t>(in.ConsumeIntegralInRange(0x80, 0xBF))
                                : kOthers[in.ConsumeIntegralInRange<std::size_t>(0, sizeof kOthers - 1)];
  Token token;
  addBytes(token, std::string(1, static_cast<char>(byte)), in, false);
  token.key = Key::of(KeyKind::unknown);
  return token;
}

Token keyCodeToken(FuzzedDataProvider& in) {
  Token token;
  const bool after_esc = in.ConsumeBool();
  if (after_esc) {
    addItem(token, RawInput::byte(27), 0, in);
  }
  int code = kUnboundCode;
  token.keystroke = Keystroke::unknown();
  if (const std::size_t pick = in.ConsumeIntegralInRange<std::size_t>(0, std::size(kKeyCodes));
      pick < std::size(kKeyCodes)) {
    code = kKeyCodes[pick].code;
    token.keystroke = kKeyCodes[pick].keystroke;
    if (after_esc) {
      // Esc before it is Alt with the key; a code that types a character has no key to hold it with.
      token.keystroke->modifiers.alt = true;
      if (token.keystroke->key == PcKey::none) {
        token.keystroke = Keystroke::unknown();
      }
    }
  }
  // A key the terminal library decoded arrives with the Esc before it.
  addItem(token, RawInput::keyCode(code), 0, in);
  return token;
}

Token codePageToken(FuzzedDataProvider& in) {
  // A character of the code page beyond ASCII, typed in UTF-8.
  const auto code = static_cast<std::uint8_t>(in.ConsumeIntegralInRange(0x80, 0xFF));
  Token token;
  addBytes(token, vellora::utf8::encode(vellora::cp437ToUnicode(code)), in, false);
  token.key = Key::chr(code);
  return token;
}

Token loneEscToken(FuzzedDataProvider& in) {
  Token token;
  addItem(token, RawInput::byte(27), 0, in);
  token.key = Key::chr(27);
  token.ending = Ending::alone;
  return token;
}

// Whether `next` may arrive within the gap of one key after `previous` without becoming part of it.
bool mayFollowAtOnce(const Token& previous, const Token& next) {
  const RawInput first = next.items.front();
  const bool byte = first.kind == RawInput::Kind::byte;
  switch (previous.ending) {
    case Ending::whole:
      return true;
    case Ending::alone:
      return false;
    case Ending::sequenceOpen:
      return !byte || first.value < 0x20 || first.value > 0x7E;
    case Ending::characterOpen:
      return !byte || first.value < 0x80 || first.value > 0xBF;
  }
  return true;
}

std::string characters(const std::vector<Key>& keys) {
  std::string text;
  for (const Key& key : keys) {
    if (key.kind == KeyKind::character) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02x", key.code);
      text += hex;
    }
  }
  return text;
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
    switch (in.ConsumeIntegralInRange(0, 8)) {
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
      case 5:
        tokens.push_back(brokenSequenceToken(in));
        break;
      case 6:
        tokens.push_back(unfinishedCharacterToken(in));
        break;
      case 7:
        tokens.push_back(invalidByteToken(in));
        break;
      default:
        tokens.push_back(loneEscToken(in));
        break;
    }
    tokens.back().alt_released = in.ConsumeIntegralInRange(0, 3) == 0;
    // Only what arrives together with an Esc can belong to it: whatever follows a lone Esc comes
    // later. What follows a thing left open comes after its gap, unless it cannot belong to it.
    if (!pauses_ms.empty()) {
      const Token& previous = tokens[tokens.size() - 2];
      if (previous.ending == Ending::alone) {
        pause = std::max(pause, 1);
      } else if (pause < kPastKeyMs && !mayFollowAtOnce(previous, tokens.back())) {
        pause = kPastKeyMs;
      }
    }
    pauses_ms.push_back(pause);
  }
  // Ctrl-A marks the end: the keys before it are the decoding of what was typed.
  Token sentinel;
  addItem(sentinel, RawInput::byte(1), 0, in);
  sentinel.key = Key::chr(1);
  tokens.push_back(sentinel);
  const bool at_once = tokens.size() == 1 || mayFollowAtOnce(tokens[tokens.size() - 2], sentinel);
  pauses_ms.push_back(std::max(in.ConsumeIntegralInRange(1, 100), at_once ? 1 : kPastKeyMs));

  std::unordered_map<int, Keystroke> key_codes;
  for (const KeyCode& code : kKeyCodes) {
    key_codes.emplace(code.code, code.keystroke);
  }
  KeyDecoder decoder(key_codes);
  std::vector<Keystroke> keystrokes;
  std::string trace;
  int now_ms = 0;
  const auto at = [](int ms) { return KeyDecoder::Time{} + std::chrono::milliseconds(ms); };
  const auto expire = [&](int ms) {
    decoder.expire(at(ms));
    trace += "|" + std::to_string(ms) + " ";
  };
  // As the terminal drives it: a wait for the rest of a key ends at its deadline when nothing comes
  // first; after each arrival the decoder hears that nothing more came with it. Items that arrive
  // together are read one after another; the reader may take its time between two of them, and the
  // clock runs on meanwhile, but it does not find the input empty in between.
  const auto arrive = [&](const RawInput& item, int gap_ms, int read_delay_ms) {
    now_ms += gap_ms == 0 ? read_delay_ms : gap_ms;
    if (const std::optional<KeyDecoder::Time> deadline = decoder.deadline();
        gap_ms > 0 && deadline && *deadline < at(now_ms)) {
      expire(static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline->time_since_epoch()).count()));
    }
    decoder.push(item, at(now_ms));
    char text[16];
    std::snprintf(text, sizeof text, item.kind == RawInput::Kind::byte ? "%02x@" : "k%d@", item.value);
    trace += text + std::to_string(now_ms) + " ";
  };
  const auto collect = [&] {
    while (const std::optional<Keystroke> keystroke = decoder.take()) {
      keystrokes.push_back(*keystroke);
    }
  };
  for (std::size_t t = 0; t < tokens.size(); ++t) {
    for (std::size_t i = 0; i < tokens[t].items.size(); ++i) {
      const int gap_ms = i == 0 ? pauses_ms[t] : tokens[t].gaps_ms[i];
      // The very first item has nothing before it to arrive with.
      arrive(tokens[t].items[i], gap_ms, t == 0 && i == 0 ? 0 : tokens[t].read_delays_ms[i]);
      // Nothing else arrives at this moment unless the next item comes with no gap.
      const bool more_now = i + 1 < tokens[t].items.size() ? tokens[t].gaps_ms[i + 1] == 0
                                                           : t + 1 < tokens.size() && pauses_ms[t + 1] == 0;
      if (!more_now) {
        expire(now_ms);
      }
      collect();
    }
    trace += "/ ";
  }
  if (const std::optional<KeyDecoder::Time> deadline = decoder.deadline()) {
    decoder.expire(*deadline);
  }
  collect();
  if (keystrokes.size() != tokens.size()) {
    fail(keystrokes.size() < tokens.size() ? "fewer keys than typed: a sequence swallowed what followed it"
                                           : "more keys than typed: something came out in pieces",
         trace);
  }

  // The game's keys, through one PC keyboard as a front end keeps it, and the code its Alt and
  // keypad digits make so far.
  PcKeyboard keyboard;
  std::optional<unsigned> alt_code;
  std::vector<Key> keys;
  for (std::size_t t = 0; t < tokens.size(); ++t) {
    const Keystroke& keystroke = keystrokes[t];
    if (tokens[t].keystroke && !(keystroke == *tokens[t].keystroke)) {
      fail("a decoded key did not come out as its keystroke", trace);
    }
    const Key key = vellora::terminal::gameKey(keystroke);
    if (const std::optional<PcPress> press = vellora::terminal::pcPress(keystroke)) {
      const PcKeys got = keyboard.press(*press);
      if (got.keys.size() > 1 || (!got.keys.empty() && !got.taken)) {
        fail("the PC keyboard gave a press more than one key, or keys it did not take", trace);
      }
      if (!(key == (got.keys.empty() ? Key::of(KeyKind::unknown) : got.keys.front()))) {
        fail("what the PC keyboard gives for a press depends on what came before", trace);
      }
      if (const int digit = keypadDigit(press->key); digit >= 0 && press->modifiers.alt) {
        if (!got.taken || !got.keys.empty()) {
          fail("a keypad digit with Alt was not taken for the code", trace);
        }
        alt_code = (alt_code.value_or(0) * 10 + static_cast<unsigned>(digit)) % 256;
      } else {
        alt_code.reset();
      }
    }
    if (tokens[t].alt_released) {
      const std::optional<Key> released = keyboard.altReleased();
      const bool types = alt_code && *alt_code != 0 && *alt_code != 224 && *alt_code != 240;
      if (types ? !(released == Key::chr(static_cast<std::uint8_t>(*alt_code))) : released.has_value()) {
        fail("releasing Alt did not type the code of the keypad digits typed with it", trace);
      }
      alt_code.reset();
    }
    keys.push_back(key);
  }

  // What was typed: the keys typed as themselves, and the decoded keys as the keystrokes they stand
  // for (a code that types a character is a character typed).
  std::vector<Key> typed;
  for (const Token& token : tokens) {
    if (token.key) {
      typed.push_back(*token.key);
    } else if (token.keystroke) {
      typed.push_back(vellora::terminal::gameKey(*token.keystroke));
    }
  }
  if (characters(keys) != characters(typed)) {
    trace += "\ncharacters typed: " + characters(typed) + "\ncharacters out:   " + characters(keys);
    fail("the characters that came out are not the ones typed: a piece of a sequence was typed", trace);
  }
  for (std::size_t t = 0; t < tokens.size(); ++t) {
    const Token& token = tokens[t];
    if (token.key && !(keys[t] == *token.key)) {
      fail("a key did not come out as itself", trace);
    }
    if (token.sequence && keys[t].kind == KeyKind::character) {
      fail("an escape sequence came out as a character", trace);
    }
  }
  return 0;
}
