#include "frame/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vellora {
namespace {

// The glyphs of the VGA font, by code. Code 0 has no glyph (a blank cell); 0x01-0x1F and 0x7F are
// the pictures the font draws for the control codes.
constexpr std::array<char32_t, 256> kUnicode = {
    // 0x00
    U' ',
    U'☺',
    U'☻',
    U'♥',
    U'♦',
    U'♣',
    U'♠',
    U'•',
    U'◘',
    U'○',
    U'◙',
    U'♂',
    U'♀',
    U'♪',
    U'♫',
    U'☼',
    // 0x10
    U'►',
    U'◄',
    U'↕',
    U'‼',
    U'¶',
    U'§',
    U'▬',
    U'↨',
    U'↑',
    U'↓',
    U'→',
    U'←',
    U'∟',
    U'↔',
    U'▲',
    U'▼',
    // 0x20
    U' ',
    U'!',
    U'"',
    U'#',
    U'$',
    U'%',
    U'&',
    U'\'',
    U'(',
    U')',
    U'*',
    U'+',
    U',',
    U'-',
    U'.',
    U'/',
    // 0x30
    U'0',
    U'1',
    U'2',
    U'3',
    U'4',
    U'5',
    U'6',
    U'7',
    U'8',
    U'9',
    U':',
    U';',
    U'<',
    U'=',
    U'>',
    U'?',
    // 0x40
    U'@',
    U'A',
    U'B',
    U'C',
    U'D',
    U'E',
    U'F',
    U'G',
    U'H',
    U'I',
    U'J',
    U'K',
    U'L',
    U'M',
    U'N',
    U'O',
    // 0x50
    U'P',
    U'Q',
    U'R',
    U'S',
    U'T',
    U'U',
    U'V',
    U'W',
    U'X',
    U'Y',
    U'Z',
    U'[',
    U'\\',
    U']',
    U'^',
    U'_',
    // 0x60
    U'`',
    U'a',
    U'b',
    U'c',
    U'd',
    U'e',
    U'f',
    U'g',
    U'h',
    U'i',
    U'j',
    U'k',
    U'l',
    U'm',
    U'n',
    U'o',
    // 0x70
    U'p',
    U'q',
    U'r',
    U's',
    U't',
    U'u',
    U'v',
    U'w',
    U'x',
    U'y',
    U'z',
    U'{',
    U'|',
    U'}',
    U'~',
    U'⌂',
    // 0x80
    U'Ç',
    U'ü',
    U'é',
    U'â',
    U'ä',
    U'à',
    U'å',
    U'ç',
    U'ê',
    U'ë',
    U'è',
    U'ï',
    U'î',
    U'ì',
    U'Ä',
    U'Å',
    // 0x90
    U'É',
    U'æ',
    U'Æ',
    U'ô',
    U'ö',
    U'ò',
    U'û',
    U'ù',
    U'ÿ',
    U'Ö',
    U'Ü',
    U'¢',
    U'£',
    U'¥',
    U'₧',
    U'ƒ',
    // 0xA0
    U'á',
    U'í',
    U'ó',
    U'ú',
    U'ñ',
    U'Ñ',
    U'ª',
    U'º',
    U'¿',
    U'⌐',
    U'¬',
    U'½',
    U'¼',
    U'¡',
    U'«',
    U'»',
    // 0xB0
    U'░',
    U'▒',
    U'▓',
    U'│',
    U'┤',
    U'╡',
    U'╢',
    U'╖',
    U'╕',
    U'╣',
    U'║',
    U'╗',
    U'╝',
    U'╜',
    U'╛',
    U'┐',
    // 0xC0
    U'└',
    U'┴',
    U'┬',
    U'├',
    U'─',
    U'┼',
    U'╞',
    U'╟',
    U'╚',
    U'╔',
    U'╩',
    U'╦',
    U'╠',
    U'═',
    U'╬',
    U'╧',
    // 0xD0
    U'╨',
    U'╤',
    U'╥',
    U'╙',
    U'╘',
    U'╒',
    U'╓',
    U'╫',
    U'╪',
    U'┘',
    U'┌',
    U'█',
    U'▄',
    U'▌',
    U'▐',
    U'▀',
    // 0xE0
    U'α',
    U'ß',
    U'Γ',
    U'π',
    U'Σ',
    U'σ',
    U'µ',
    U'τ',
    U'Φ',
    U'Θ',
    U'Ω',
    U'δ',
    U'∞',
    U'φ',
    U'ε',
    U'∩',
    // 0xF0
    U'≡',
    U'±',
    U'≥',
    U'≤',
    U'⌠',
    U'⌡',
    U'÷',
    U'≈',
    U'°',
    U'∙',
    U'·',
    U'√',
    U'ⁿ',
    U'²',
    U'■',
    U'\u00A0',
};

// What a terminal without UTF-8 shows instead: the nearest letter, or a character of similar shape
// or density, so that the screen stays readable.
constexpr std::array<char, 128> kAsciiHigh = {
    // 0x80 letters with accents show as the plain letter
    'C',
    'u',
    'e',
    'a',
    'a',
    'a',
    'a',
    'c',
    'e',
    'e',
    'e',
    'i',
    'i',
    'i',
    'A',
    'A',
    // 0x90
    'E',
    'a',
    'A',
    'o',
    'o',
    'o',
    'u',
    'u',
    'y',
    'O',
    'U',
    'c',
    'L',
    'Y',
    'P',
    'f',
    // 0xA0
    'a',
    'i',
    'o',
    'u',
    'n',
    'N',
    'a',
    'o',
    '?',
    '-',
    '-',
    '/',
    '/',
    '!',
    '<',
    '>',
    // 0xB0 shades by density, then box drawing: verticals, corners and tees
    ':',
    '%',
    '#',
    '|',
    '+',
    '+',
    '+',
    '+',
    '+',
    '+',
    '|',
    '+',
    '+',
    '+',
    '+',
    '+',
    // 0xC0
    '+',
    '+',
    '+',
    '+',
    '-',
    '+',
    '+',
    '+',
    '+',
    '+',
    '+',
    '+',
    '+',
    '-',
    '+',
    '+',
    // 0xD0 ... then the block elements
    '+',
    '+',
    '+',
    '+',
    '+',
    '+',
    '+',
    '+',
    '+',
    '+',
    '+',
    '#',
    '_',
    '[',
    ']',
    '~',
    // 0xE0 Greek and mathematics
    'a',
    'B',
    'G',
    'p',
    'S',
    's',
    'u',
    't',
    'F',
    'O',
    'O',
    'd',
    '8',
    'f',
    'e',
    'n',
    // 0xF0
    '=',
    '+',
    '>',
    '<',
    '(',
    ')',
    '/',
    '~',
    'o',
    '.',
    '.',
    'v',
    'n',
    '2',
    '#',
    ' ',
};

constexpr std::array<char, 32> kAsciiLow = {
    ' ', 'o', 'o', 'v', '*', '*', '*', '*', '#', 'o', '#', 'm', 'f', 'd', 'd', '*',
    '>', '<', '|', '!', 'P', 'S', '_', '|', '^', 'v', '>', '<', 'L', '-', '^', 'v',
};

using Entry = std::pair<char32_t, std::uint8_t>;

// Characters that look like a glyph of the font without being the one the table names for it.
constexpr Entry kAliases[] = {
    {U'β', 0xE1},  // the font's 0xE1 serves as both sharp s and beta
    {U'μ', 0xE6},  // Greek mu beside the micro sign
    {U'Ω', 0xEA},  // the ohm sign
    {U'∑', 0xE4},  // the n-ary sum
    {U'∈', 0xEE},  // element of
    {U'ø', 0xED},  // phi serves for the slashed o
    {U'∅', 0xED},
};

// Unicode -> code, sorted by character for binary search. ASCII maps to itself; code 0 is left out,
// it shares the space.
const std::array<Entry, 255 + std::size(kAliases)>& reverseTable() {
  static const auto table = [] {
    std::array<Entry, 255 + std::size(kAliases)> entries{};
    std::size_t n = 0;
    for (int code = 1; code < 256; ++code) {
      entries[n++] = {kUnicode[code], static_cast<std::uint8_t>(code)};
    }
    for (const Entry& alias : kAliases) {
      entries[n++] = alias;
    }
    std::sort(entries.begin(), entries.end());
    return entries;
  }();
  return table;
}

}  // namespace

char32_t cp437ToUnicode(std::uint8_t code) {
  return kUnicode[code];
}

char cp437ToAscii(std::uint8_t code) {
  if (code < 0x20) {
    return kAsciiLow[code];
  }
  if (code == 0x7F) {
    return '^';
  }
  if (code < 0x80) {
    return static_cast<char>(code);
  }
  return kAsciiHigh[code - 0x80];
}

std::optional<std::uint8_t> unicodeToCp437(char32_t ch) {
  if (ch < 0x80) {
    return static_cast<std::uint8_t>(ch);
  }
  const auto& table = reverseTable();
  const auto it = std::lower_bound(table.begin(), table.end(), Entry{ch, 0});
  if (it == table.end() || it->first != ch) {
    return std::nullopt;
  }
  return it->second;
}

}  // namespace vellora
