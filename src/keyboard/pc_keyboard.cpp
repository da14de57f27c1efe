#include "keyboard/pc_keyboard.h"

#include <array>
#include <cstddef>
#include <utility>

#include "text/cp437.h"
#include "text/utf8.h"

namespace vellora {

namespace {

// A code of the PC's keyboard buffer: the key's scan code in the high byte and its character in
// the low byte, 0 (or 0xE0 for the enhanced keyboard's separate keys) when it has none.
using PcCode = std::uint16_t;
// No code: the PC's keyboard routine ignores the key with these modifiers.
constexpr PcCode kNothing = 0x0000;
// Ctrl-Break leaves no code of its own; the system breaks off as for Ctrl-C.
constexpr PcCode kBreak = 0x2E03;

// What the system types for a key without Ctrl or Alt.
enum class Group : std::uint8_t {
  layout,  // the main block's characters: the layout's, and nothing when the system typed none
  keypad,  // the keypad's digits and point: the cursor keys printed on them when it typed none
  other,   // the code in the table
};

// The modifier states, in the order the keyboard routine tests them: Alt before Ctrl before Shift.
enum Column : std::size_t { kNormal, kShift, kCtrl, kAlt, kColumns };

struct Row {
  PcKey key;
  Group group;
  std::array<PcCode, kColumns> codes;
};

constexpr Group L = Group::layout;
constexpr Group K = Group::keypad;
constexpr Group O = Group::other;

// One row per key, in the order of PcKey: normal, Shift, Ctrl, Alt.
constexpr std::array kRows = {
    Row{PcKey::none, O, {kNothing, kNothing, kNothing, kNothing}},
    Row{PcKey::esc, O, {0x011B, 0x011B, 0x011B, 0x0100}},
    Row{PcKey::d1, L, {0x0231, 0x0221, kNothing, 0x7800}},
    Row{PcKey::d2, L, {0x0332, 0x0340, 0x0300, 0x7900}},
    Row{PcKey::d3, L, {0x0433, 0x0423, kNothing, 0x7A00}},
    Row{PcKey::d4, L, {0x0534, 0x0524, kNothing, 0x7B00}},
    Row{PcKey::d5, L, {0x0635, 0x0625, kNothing, 0x7C00}},
    Row{PcKey::d6, L, {0x0736, 0x075E, 0x071E, 0x7D00}},
    Row{PcKey::d7, L, {0x0837, 0x0826, kNothing, 0x7E00}},
    Row{PcKey::d8, L, {0x0938, 0x092A, kNothing, 0x7F00}},
    Row{PcKey::d9, L, {0x0A39, 0x0A28, kNothing, 0x8000}},
    Row{PcKey::d0, L, {0x0B30, 0x0B29, kNothing, 0x8100}},
    Row{PcKey::minus, L, {0x0C2D, 0x0C5F, 0x0C1F, 0x8200}},
    Row{PcKey::equal, L, {0x0D3D, 0x0D2B, kNothing, 0x8300}},
    Row{PcKey::backspace, O, {0x0E08, 0x0E08, 0x0E7F, 0x0E00}},
    Row{PcKey::tab, O, {0x0F09, 0x0F00, 0x9400, 0xA500}},
    Row{PcKey::q, L, {0x1071, 0x1051, 0x1011, 0x1000}},
    Row{PcKey::w, L, {0x1177, 0x1157, 0x1117, 0x1100}},
    Row{PcKey::e, L, {0x1265, 0x1245, 0x1205, 0x1200}},
    Row{PcKey::r, L, {0x1372, 0x1352, 0x1312, 0x1300}},
    Row{PcKey::t, L, {0x1474, 0x1454, 0x1414, 0x1400}},
    Row{PcKey::y, L, {0x1579, 0x1559, 0x1519, 0x1500}},
    Row{PcKey::u, L, {0x1675, 0x1655, 0x1615, 0x1600}},
    Row{PcKey::i, L, {0x1769, 0x1749, 0x1709, 0x1700}},
    Row{PcKey::o, L, {0x186F, 0x184F, 0x180F, 0x1800}},
    Row{PcKey::p, L, {0x1970, 0x1950, 0x1910, 0x1900}},
    Row{PcKey::bracketLeft, L, {0x1A5B, 0x1A7B, 0x1A1B, 0x1A00}},
    Row{PcKey::bracketRight, L, {0x1B5D, 0x1B7D, 0x1B1D, 0x1B00}},
    Row{PcKey::enter, O, {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00}},
    Row{PcKey::a, L, {0x1E61, 0x1E41, 0x1E01, 0x1E00}},
    Row{PcKey::s, L, {0x1F73, 0x1F53, 0x1F13, 0x1F00}},
    Row{PcKey::d, L, {0x2064, 0x2044, 0x2004, 0x2000}},
    Row{PcKey::f, L, {0x2166, 0x2146, 0x2106, 0x2100}},
    Row{PcKey::g, L, {0x2267, 0x2247, 0x2207, 0x2200}},
    Row{PcKey::h, L, {0x2368, 0x2348, 0x2308, 0x2300}},
    Row{PcKey::j, L, {0x246A, 0x244A, 0x240A, 0x2400}},
    Row{PcKey::k, L, {0x256B, 0x254B, 0x250B, 0x2500}},
    Row{PcKey::l, L, {0x266C, 0x264C, 0x260C, 0x2600}},
    Row{PcKey::semicolon, L, {0x273B, 0x273A, kNothing, 0x2700}},
    Row{PcKey::quote, L, {0x2827, 0x2822, kNothing, 0x2800}},
    Row{PcKey::grave, L, {0x2960, 0x297E, kNothing, 0x2900}},
    Row{PcKey::backslash, L, {0x2B5C, 0x2B7C, 0x2B1C, 0x2B00}},
    Row{PcKey::z, L, {0x2C7A, 0x2C5A, 0x2C1A, 0x2C00}},
    Row{PcKey::x, L, {0x2D78, 0x2D58, 0x2D18, 0x2D00}},
    Row{PcKey::c, L, {0x2E63, 0x2E43, 0x2E03, 0x2E00}},
    Row{PcKey::v, L, {0x2F76, 0x2F56, 0x2F16, 0x2F00}},
    Row{PcKey::b, L, {0x3062, 0x3042, 0x3002, 0x3000}},
    Row{PcKey::n, L, {0x316E, 0x314E, 0x310E, 0x3100}},
    Row{PcKey::m, L, {0x326D, 0x324D, 0x320D, 0x3200}},
    Row{PcKey::comma, L, {0x332C, 0x333C, kNothing, 0x3300}},
    Row{PcKey::period, L, {0x342E, 0x343E, kNothing, 0x3400}},
    Row{PcKey::slash, L, {0x352F, 0x353F, kNothing, 0x3500}},
    Row{PcKey::space, O, {0x3920, 0x3920, 0x3920, 0x3920}},
    Row{PcKey::f1, O, {0x3B00, 0x5400, 0x5E00, 0x6800}},
    Row{PcKey::f2, O, {0x3C00, 0x5500, 0x5F00, 0x6900}},
    Row{PcKey::f3, O, {0x3D00, 0x5600, 0x6000, 0x6A00}},
    Row{PcKey::f4, O, {0x3E00, 0x5700, 0x6100, 0x6B00}},
    Row{PcKey::f5, O, {0x3F00, 0x5800, 0x6200, 0x6C00}},
    Row{PcKey::f6, O, {0x4000, 0x5900, 0x6300, 0x6D00}},
    Row{PcKey::f7, O, {0x4100, 0x5A00, 0x6400, 0x6E00}},
    Row{PcKey::f8, O, {0x4200, 0x5B00, 0x6500, 0x6F00}},
    Row{PcKey::f9, O, {0x4300, 0x5C00, 0x6600, 0x7000}},
    Row{PcKey::f10, O, {0x4400, 0x5D00, 0x6700, 0x7100}},
    Row{PcKey::f11, O, {0x8500, 0x8700, 0x8900, 0x8B00}},
    Row{PcKey::f12, O, {0x8600, 0x8800, 0x8A00, 0x8C00}},
    Row{PcKey::pause, O, {kNothing, kNothing, kBreak, kNothing}},
    Row{PcKey::insert, O, {0x52E0, 0x52E0, 0x92E0, 0xA200}},
    Row{PcKey::del, O, {0x53E0, 0x53E0, 0x93E0, 0xA300}},
    Row{PcKey::home, O, {0x47E0, 0x47E0, 0x77E0, 0x9700}},
    Row{PcKey::end, O, {0x4FE0, 0x4FE0, 0x75E0, 0x9F00}},
    Row{PcKey::pageUp, O, {0x49E0, 0x49E0, 0x84E0, 0x9900}},
    Row{PcKey::pageDown, O, {0x51E0, 0x51E0, 0x76E0, 0xA100}},
    Row{PcKey::up, O, {0x48E0, 0x48E0, 0x8DE0, 0x9800}},
    Row{PcKey::down, O, {0x50E0, 0x50E0, 0x91E0, 0xA000}},
    Row{PcKey::left, O, {0x4BE0, 0x4BE0, 0x73E0, 0x9B00}},
    Row{PcKey::right, O, {0x4DE0, 0x4DE0, 0x74E0, 0x9D00}},
    Row{PcKey::kpDivide, O, {0xE02F, 0xE02F, 0x9500, 0xA400}},
    Row{PcKey::kpMultiply, O, {0x372A, 0x372A, 0x9600, 0x3700}},
    Row{PcKey::kpMinus, O, {0x4A2D, 0x4A2D, 0x8E00, 0x4A00}},
    Row{PcKey::kpPlus, O, {0x4E2B, 0x4E2B, 0x9000, 0x4E00}},
    Row{PcKey::kpEnter, O, {0xE00D, 0xE00D, 0xE00A, 0xA600}},
    // With Alt the digits type a code, and the point gives nothing.
    Row{PcKey::kp7, K, {0x4700, 0x4737, 0x7700, kNothing}},
    Row{PcKey::kp8, K, {0x4800, 0x4838, 0x8D00, kNothing}},
    Row{PcKey::kp9, K, {0x4900, 0x4939, 0x8400, kNothing}},
    Row{PcKey::kp4, K, {0x4B00, 0x4B34, 0x7300, kNothing}},
    Row{PcKey::kp5, K, {0x4C00, 0x4C35, 0x8F00, kNothing}},
    Row{PcKey::kp6, K, {0x4D00, 0x4D36, 0x7400, kNothing}},
    Row{PcKey::kp1, K, {0x4F00, 0x4F31, 0x7500, kNothing}},
    Row{PcKey::kp2, K, {0x5000, 0x5032, 0x9100, kNothing}},
    Row{PcKey::kp3, K, {0x5100, 0x5133, 0x7600, kNothing}},
    Row{PcKey::kp0, K, {0x5200, 0x5230, 0x9200, kNothing}},
    Row{PcKey::kpPoint, K, {0x5300, 0x532E, 0x9300, kNothing}},
};

constexpr bool rowsInKeyOrder() {
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    if (static_cast<std::size_t>(kRows[i].key) != i) {
      return false;
    }
  }
  return kRows.back().key == PcKey::kpPoint;
}
static_assert(rowsInKeyOrder(), "one row per PcKey, in its order");

const Row& rowOf(PcKey key) {
  return kRows[static_cast<std::size_t>(key)];
}

std::uint8_t scanOf(PcCode code) {
  return static_cast<std::uint8_t>(code >> 8);
}
std::uint8_t characterOf(PcCode code) {
  return static_cast<std::uint8_t>(code & 0xFF);
}

bool isAsciiLetter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The digit of a keypad digit key, or -1 (the point and the other keys).
int keypadDigit(const Row& row) {
  const std::uint8_t c = characterOf(row.codes[kShift]);
  return row.group == Group::keypad && c >= '0' && c <= '9' ? c - '0' : -1;
}

// The keys without a character of their own, by scan code.
struct Extended {
  std::uint8_t scan;
  Key key;
};
constexpr std::array kExtended = {
    Extended{0x03, Key::chr(0)},  // Ctrl-2: the character 0
    Extended{0x0F, Key::of(KeyKind::shiftTab)},
    Extended{0x47, Key::of(KeyKind::home)},
    Extended{0x48, Key::of(KeyKind::up)},
    Extended{0x49, Key::of(KeyKind::pageUp)},
    Extended{0x4B, Key::of(KeyKind::left)},
    Extended{0x4D, Key::of(KeyKind::right)},
    Extended{0x4F, Key::of(KeyKind::end)},
    Extended{0x50, Key::of(KeyKind::down)},
    Extended{0x51, Key::of(KeyKind::pageDown)},
    Extended{0x52, Key::of(KeyKind::insert)},
    Extended{0x53, Key::of(KeyKind::del)},
    Extended{0x73, Key::of(KeyKind::ctrlLeft)},
    Extended{0x74, Key::of(KeyKind::ctrlRight)},
    Extended{0x75, Key::of(KeyKind::ctrlEnd)},
    Extended{0x76, Key::of(KeyKind::ctrlPageDown)},
    Extended{0x77, Key::of(KeyKind::ctrlHome)},
    Extended{0x84, Key::of(KeyKind::ctrlPageUp)},
};

// The function key of a scan code: its number (0 for no function key), and whether Shift, Ctrl or
// Alt was held.
std::pair<int, bool> functionKey(std::uint8_t scan) {
  if (scan >= 0x3B && scan <= 0x44) {
    return {scan - 0x3B + 1, false};
  }
  if (scan >= 0x54 && scan <= 0x71) {
    return {(scan - 0x54) % 10 + 1, true};
  }
  if (scan == 0x85 || scan == 0x86) {
    return {scan - 0x85 + 11, false};
  }
  if (scan >= 0x87 && scan <= 0x8C) {
    return {(scan - 0x87) % 2 + 11, true};
  }
  return {0, false};
}

// The game's key for a code of the PC's keyboard buffer.
Key keyOfCode(PcCode code) {
  const std::uint8_t scan = scanOf(code);
  const std::uint8_t character = characterOf(code);
  if (scan == 0xE0) {
    // The keypad's Enter and slash on the enhanced keyboard: their characters, told apart.
    return code == 0xE00D ? Key::of(KeyKind::enter) : Key::chr(character);
  }
  if (code == 0x0E08) {
    return Key::of(KeyKind::backspace);  // the key itself, apart from Ctrl-H
  }
  if (character != 0 && character != 0xE0) {
    return Key::chr(character);
  }
  for (const Extended& entry : kExtended) {
    if (entry.scan == scan) {
      return entry.key;
    }
  }
  if (const auto [number, modified] = functionKey(scan); number != 0) {
    return Key::of(modified ? KeyKind::modifiedFunction : KeyKind::function,
                   static_cast<std::uint8_t>(number));
  }
  // Alt with a letter or digit has the key's scan code alone.
  for (const Row& row : kRows) {
    const std::uint8_t plain = characterOf(row.codes[kNormal]);
    if (row.group == Group::layout && row.codes[kAlt] == code && PcKeyboard::isLetterOrDigit(plain)) {
      return Key::of(KeyKind::alt, plain);
    }
  }
  return Key::of(KeyKind::unknown);
}

}  // namespace

PcKeys PcKeyboard::press(const PcPress& press) {
  const PcModifiers& mods = press.modifiers;
  if (press.key == PcKey::none && press.text.empty()) {
    return {};  // a modifier or a lock: a code being typed goes on
  }
  const Row& row = rowOf(press.key);
  if (const int digit = keypadDigit(row); mods.alt && digit >= 0) {
    if (!press.repeat) {
      alt_code_ = (alt_code_.value_or(0) * 10 + static_cast<unsigned>(digit)) % 256;
    }
    return {{}, true};
  }
  alt_code_.reset();
  if (!mods.ctrl && !mods.alt) {
    if (!press.text.empty()) {
      return {typed(press.text), true};
    }
    if (row.group == Group::layout) {
      return {};  // a dead key, or a character that comes on its own
    }
  }
  // The keypad's digits without a character are its cursor keys, whatever Shift says.
  const Column column = mods.alt                                   ? kAlt
                        : mods.ctrl                                ? kCtrl
                        : mods.shift && row.group != Group::keypad ? kShift
                                                                   : kNormal;
  const PcCode code = row.codes[column];
  if (code == kNothing) {
    return {};
  }
  return {{keyOfCode(code)}, true};
}

std::optional<Key> PcKeyboard::altReleased() {
  const std::optional<unsigned> code = alt_code_;
  alt_code_.reset();
  // Code 0 types nothing, and the enhanced keyboard's separate keys take 224 and 240 for their
  // prefix, so those type nothing either.
  if (!code || *code == 0 || *code == 224 || *code == 240) {
    return std::nullopt;
  }
  return Key::chr(static_cast<std::uint8_t>(*code));
}

std::vector<Key> PcKeyboard::typed(std::string_view text) {
  std::vector<Key> keys;
  while (!text.empty()) {
    const utf8::Decoded c = utf8::decode(text);
    keys.push_back(c.ch ? typed(*c.ch) : Key::of(KeyKind::unknown));
    text.remove_prefix(c.length);
  }
  return keys;
}

Key PcKeyboard::typed(char32_t character) {
  const std::optional<std::uint8_t> code = unicodeToCp437(character);
  return code ? Key::chr(*code) : Key::of(KeyKind::unknown);
}

std::optional<char32_t> PcKeyboard::onlyCharacter(std::string_view text) {
  const utf8::Decoded c = utf8::decode(text);
  return c.length == text.size() ? c.ch : std::nullopt;
}

PcKey PcKeyboard::keyOf(PcKey place, char32_t character) {
  if (isAsciiLetter(character) || place == PcKey::none) {
    return keyTyping(character);
  }
  return place;
}

PcKey PcKeyboard::keyTyping(char32_t character) {
  if (character <= ' ' || character >= 0x7F) {
    return PcKey::none;
  }
  for (const Row& row : kRows) {
    if (row.group == Group::layout &&
        (characterOf(row.codes[kNormal]) == character || characterOf(row.codes[kShift]) == character)) {
      return row.key;
    }
  }
  return PcKey::none;
}

}  // namespace vellora
