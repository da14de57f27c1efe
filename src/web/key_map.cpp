#include "web/key_map.h"

#include <array>
#include <cstdint>

#include "console/cp437.h"

namespace vellora::web {

namespace {

constexpr std::uint8_t kTabCode = 9;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kEnterCode = 13;
constexpr std::uint8_t kEscCode = 27;
constexpr std::uint8_t kBreakCode = 3;  // Ctrl-C; Ctrl-Break breaks off the same way
constexpr std::uint8_t kCtrlBackspaceCode = 127;
constexpr int kFunctionKeys = 12;

// The only code point of `text`, when it holds exactly one (a typed character rather than a key's
// name). Malformed UTF-8 holds none.
std::optional<char32_t> singleCodePoint(std::string_view text) {
  if (text.empty()) {
    return std::nullopt;
  }
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  char32_t value = 0;
  if (lead < 0x80) {
    length = 1;
    value = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (text.size() != length) {
    return std::nullopt;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) {
      return std::nullopt;
    }
    value = value << 6 | (next & 0x3F);
  }
  return value;
}

bool isAsciiLetter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(char32_t c) {
  return c >= '0' && c <= '9';
}

char32_t lowerAscii(char32_t c) {
  return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// The letter of a letter key or the digit of a digit key of the main block, by its place: "KeyQ" is
// 'q', "Digit7" is '7'. What layout-independent shortcuts go by.
std::optional<char32_t> physicalLetterOrDigit(std::string_view code) {
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z') {
    return static_cast<char32_t>(code[3] - 'A' + 'a');
  }
  if (code.size() == 6 && code.substr(0, 5) == "Digit" && isAsciiDigit(static_cast<char32_t>(code[5]))) {
    return static_cast<char32_t>(code[5]);
  }
  return std::nullopt;
}

// The digit of a keypad digit key, whatever Num Lock makes of it.
std::optional<int> keypadDigit(std::string_view code) {
  if (code.size() == 7 && code.substr(0, 6) == "Numpad" && code[6] >= '0' && code[6] <= '9') {
    return code[6] - '0';
  }
  return std::nullopt;
}

// F1 to F12: the number.
std::optional<std::uint8_t> functionKeyNumber(std::string_view key) {
  if (key.size() < 2 || key.size() > 3 || key[0] != 'F') {
    return std::nullopt;
  }
  int number = 0;
  for (const char c : key.substr(1)) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    number = number * 10 + (c - '0');
  }
  if (number < 1 || number > kFunctionKeys || key[1] == '0') {
    return std::nullopt;
  }
  return static_cast<std::uint8_t>(number);
}

// The keys of the cursor block and the keypad without Num Lock, with their Ctrl forms. The PC
// keyboard has no Ctrl form of Up, Down, Ins or Del that the editor knows, and no Alt forms at all.
struct CursorKey {
  std::string_view name;
  KeyKind plain;
  KeyKind ctrl;
};
constexpr std::array<CursorKey, 10> kCursorKeys = {{
    {"ArrowLeft", KeyKind::left, KeyKind::ctrlLeft},
    {"ArrowRight", KeyKind::right, KeyKind::ctrlRight},
    {"ArrowUp", KeyKind::up, KeyKind::unknown},
    {"ArrowDown", KeyKind::down, KeyKind::unknown},
    {"Home", KeyKind::home, KeyKind::ctrlHome},
    {"End", KeyKind::end, KeyKind::ctrlEnd},
    {"PageUp", KeyKind::pageUp, KeyKind::ctrlPageUp},
    {"PageDown", KeyKind::pageDown, KeyKind::ctrlPageDown},
    {"Insert", KeyKind::insert, KeyKind::unknown},
    {"Delete", KeyKind::del, KeyKind::unknown},
}};

// The keypad's digit keys and point, told apart by where they are: the digits while Num Lock is on
// (the browser then names the character), the cursor keys printed beside them otherwise; with Ctrl
// the Ctrl forms of those cursor keys, whatever Num Lock says.
struct KeypadKey {
  std::string_view code;
  KeyKind plain;
  KeyKind ctrl;
};
constexpr std::array<KeypadKey, 11> kKeypadKeys = {{
    {"Numpad7", KeyKind::home, KeyKind::ctrlHome},
    {"Numpad8", KeyKind::up, KeyKind::unknown},
    {"Numpad9", KeyKind::pageUp, KeyKind::ctrlPageUp},
    {"Numpad4", KeyKind::left, KeyKind::ctrlLeft},
    {"Numpad5", KeyKind::unknown, KeyKind::unknown},
    {"Numpad6", KeyKind::right, KeyKind::ctrlRight},
    {"Numpad1", KeyKind::end, KeyKind::ctrlEnd},
    {"Numpad2", KeyKind::down, KeyKind::unknown},
    {"Numpad3", KeyKind::pageDown, KeyKind::ctrlPageDown},
    {"Numpad0", KeyKind::insert, KeyKind::unknown},
    {"NumpadDecimal", KeyKind::del, KeyKind::unknown},
}};

// The keypad's signs type their characters, and nothing the editor takes with Ctrl or Alt.
constexpr std::array<std::string_view, 4> kKeypadSigns = {"NumpadDivide", "NumpadMultiply", "NumpadSubtract",
                                                          "NumpadAdd"};

// The control characters that Ctrl makes of keys other than letters, by the US layout's key and by
// the character itself: Ctrl-2 (Ctrl-@) is 0, Ctrl-[ is Esc, Ctrl-\ 28, Ctrl-] 29, Ctrl-6 (Ctrl-^)
// 30 and Ctrl-minus (Ctrl-_) 31.
struct CtrlPunctuation {
  std::string_view code;
  char32_t character;
  std::uint8_t control;
};
constexpr std::array<CtrlPunctuation, 6> kCtrlPunctuation = {{
    {"Digit2", U'@', 0},
    {"BracketLeft", U'[', 27},
    {"Backslash", U'\\', 28},
    {"BracketRight", U']', 29},
    {"Digit6", U'^', 30},
    {"Minus", U'_', 31},
}};

KeyDown game(Key key) {
  return KeyDown{key, true};
}

KeyDown refused() {
  return game(Key::of(KeyKind::unknown));
}

constexpr KeyDown kBrowsers{};

// Keys that have a name rather than a character.
KeyDown namedKey(const KeyEvent& event) {
  const std::string_view key = event.key;
  const bool ctrl = event.ctrl;
  const bool alt = event.alt;
  if (key == "Enter") {
    if (alt) {
      return refused();
    }
    if (ctrl) {
      return game(Key::chr(kLineFeed));  // the PC keyboard's Ctrl-Enter is Ctrl-J
    }
    return game(event.code == "NumpadEnter" ? Key::of(KeyKind::enter) : Key::chr(kEnterCode));
  }
  if (key == "Tab") {
    if (ctrl || alt) {
      return refused();
    }
    return game(event.shift ? Key::of(KeyKind::shiftTab) : Key::chr(kTabCode));
  }
  if (key == "Backspace") {
    if (alt) {
      return refused();
    }
    return game(ctrl ? Key::chr(kCtrlBackspaceCode) : Key::of(KeyKind::backspace));
  }
  if (key == "Escape") {
    return game(alt ? Key::of(KeyKind::unknown) : Key::chr(kEscCode));
  }
  // Ctrl-Break: browsers name it Cancel, or Pause with Ctrl held.
  if (key == "Cancel" || (key == "Pause" && ctrl)) {
    return game(Key::chr(kBreakCode));
  }
  if (key == "Clear") {
    return refused();  // the keypad's 5 without Num Lock
  }
  for (const CursorKey& cursor : kCursorKeys) {
    if (key == cursor.name) {
      if (alt) {
        return refused();
      }
      return game(Key::of(ctrl ? cursor.ctrl : cursor.plain));
    }
  }
  if (const auto number = functionKeyNumber(key)) {
    const bool modified = ctrl || alt || event.shift;
    return game(Key::of(modified ? KeyKind::modifiedFunction : KeyKind::function, *number));
  }
  // Lone modifiers, locks, dead keys, media and system keys: not the game's.
  return kBrowsers;
}

std::optional<KeyDown> keypadKey(const KeyEvent& event, std::optional<char32_t> ch) {
  for (const KeypadKey& keypad : kKeypadKeys) {
    if (event.code == keypad.code) {
      if (event.alt) {
        return refused();
      }
      if (event.ctrl) {
        return game(Key::of(keypad.ctrl));
      }
      if (ch) {
        return game(Key::chr(static_cast<std::uint8_t>(*ch)));  // a digit or the point
      }
      return game(Key::of(keypad.plain));
    }
  }
  for (const std::string_view sign : kKeypadSigns) {
    if (event.code == sign && (event.ctrl || event.alt)) {
      return refused();
    }
  }
  return std::nullopt;
}

KeyDown typedCharacter(char32_t ch) {
  if (const auto code = unicodeToCp437(ch)) {
    return game(Key::chr(*code));
  }
  return refused();  // a character the screen cannot show
}

KeyDown ctrlCharacter(const KeyEvent& event, char32_t ch) {
  if (ch == U' ') {
    return game(Key::chr(' '));  // the PC keyboard's Ctrl-Space is a space
  }
  const char32_t letter = isAsciiLetter(ch) ? lowerAscii(ch) : physicalLetterOrDigit(event.code).value_or(0);
  if (isAsciiLetter(letter)) {
    return game(Key::chr(static_cast<std::uint8_t>(letter - 'a' + 1)));
  }
  for (const CtrlPunctuation& p : kCtrlPunctuation) {
    if (ch == p.character || event.code == p.code) {
      return game(Key::chr(p.control));
    }
  }
  return kBrowsers;  // Ctrl with a digit or a sign makes no key on the PC keyboard
}

KeyDown altCharacter(const KeyEvent& event, char32_t ch) {
  if (ch == U' ') {
    return game(Key::chr(' '));
  }
  if (isAsciiLetter(ch) || isAsciiDigit(ch)) {
    return game(Key::of(KeyKind::alt, static_cast<std::uint8_t>(lowerAscii(ch))));
  }
  if (const auto physical = physicalLetterOrDigit(event.code)) {
    return game(Key::of(KeyKind::alt, static_cast<std::uint8_t>(*physical)));
  }
  return refused();
}

}  // namespace

KeyDown KeyMapper::keyDown(const KeyEvent& event) {
  if (event.key == "Alt") {
    alt_code_.reset();  // a new Alt: a new code
    return kBrowsers;
  }
  if (event.meta) {
    return kBrowsers;  // the system's shortcuts
  }
  // Alt and keypad digits type a code whatever Num Lock says; it is entered when Alt is let go.
  if (const auto digit = keypadDigit(event.code); digit && event.alt && !event.ctrl && !event.alt_graph) {
    alt_code_ = (alt_code_.value_or(0) * 10 + *digit) % 256;
    return KeyDown{std::nullopt, true};
  }
  const std::optional<char32_t> ch = singleCodePoint(event.key);
  if (const auto keypad = keypadKey(event, ch)) {
    return *keypad;
  }
  if (!ch) {
    return namedKey(event);
  }
  if (event.alt_graph) {
    return typedCharacter(*ch);
  }
  if (event.ctrl && event.alt) {
    // Some systems report AltGr as Ctrl and Alt together: a character other than a plain letter or
    // digit was typed with it.
    if (*ch > 0x7F || (!isAsciiLetter(*ch) && !isAsciiDigit(*ch))) {
      return typedCharacter(*ch);
    }
    return kBrowsers;
  }
  if (event.ctrl) {
    return ctrlCharacter(event, *ch);
  }
  if (event.alt) {
    return altCharacter(event, *ch);
  }
  return typedCharacter(*ch);
}

std::optional<Key> KeyMapper::keyUp(const KeyEvent& event) {
  if (event.key != "Alt" || !alt_code_) {
    return std::nullopt;
  }
  const int code = *alt_code_;
  alt_code_.reset();
  // Code 0 makes no character; 224 and 240 are what the enhanced keyboard sends ahead of its
  // separate cursor keys, so the editor takes them for that and they do nothing.
  if (code == 0 || code == 224 || code == 240) {
    return std::nullopt;
  }
  return Key::chr(static_cast<std::uint8_t>(code));
}

}  // namespace vellora::web
