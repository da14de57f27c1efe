#include "text/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

#include "text/utf8.h"

namespace vellora {
namespace {

// The glyphs of the VGA font, by code. Code 0 has no glyph (a blank cell); 0x01-0x1F and 0x7F are
// the pictures the font draws for the control codes.
// clang-format off
constexpr std::array<char32_t, 256> kUnicode = {
    /*00*/ U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•', U'◘', U'○', U'◙', U'♂', U'♀', U'♪', U'♫', U'☼',
    /*10*/ U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨', U'↑', U'↓', U'→', U'←', U'∟', U'↔', U'▲', U'▼',
    /*20*/ U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    /*30*/ U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    /*40*/ U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    /*50*/ U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    /*60*/ U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    /*70*/ U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'⌂',
    /*80*/ U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç', U'ê', U'ë', U'è', U'ï', U'î', U'ì', U'Ä', U'Å',
    /*90*/ U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù', U'ÿ', U'Ö', U'Ü', U'¢', U'£', U'¥', U'₧', U'ƒ',
    /*A0*/ U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º', U'¿', U'⌐', U'¬', U'½', U'¼', U'¡', U'«', U'»',
    /*B0*/ U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖', U'╕', U'╣', U'║', U'╗', U'╝', U'╜', U'╛', U'┐',
    /*C0*/ U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'╧',
    /*D0*/ U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫', U'╪', U'┘', U'┌', U'█', U'▄', U'▌', U'▐', U'▀',
    /*E0*/ U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ', U'Φ', U'Θ', U'Ω', U'δ', U'∞', U'φ', U'ε', U'∩',
    /*F0*/ U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈', U'°', U'∙', U'·', U'√', U'ⁿ', U'²', U'■', U'\xA0',
};
// clang-format on

// What a terminal without UTF-8 shows instead: the nearest letter, or a character of similar shape
// or density, so that the screen stays readable.
// clang-format off
constexpr std::array<char, 128> kAsciiHigh = {
    // letters with accents show as the plain letter
    /*80*/ 'C', 'u', 'e', 'a', 'a', 'a', 'a', 'c', 'e', 'e', 'e', 'i', 'i', 'i', 'A', 'A',
    /*90*/ 'E', 'a', 'A', 'o', 'o', 'o', 'u', 'u', 'y', 'O', 'U', 'c', 'L', 'Y', 'P', 'f',
    /*A0*/ 'a', 'i', 'o', 'u', 'n', 'N', 'a', 'o', '?', '-', '-', '/', '/', '!', '<', '>',
    // shades by density, then box drawing: verticals, corners and tees
    /*B0*/ ':', '%', '#', '|', '+', '+', '+', '+', '+', '+', '|', '+', '+', '+', '+', '+',
    /*C0*/ '+', '+', '+', '+', '-', '+', '+', '+', '+', '+', '+', '+', '+', '-', '+', '+',
    // the last box drawing, then the block elements
    /*D0*/ '+', '+', '+', '+', '+', '+', '+', '+', '+', '+', '+', '#', '_', '[', ']', '~',
    // Greek and mathematics
    /*E0*/ 'a', 'B', 'G', 'p', 'S', 's', 'u', 't', 'F', 'O', 'O', 'd', '8', 'f', 'e', 'n',
    /*F0*/ '=', '+', '>', '<', '(', ')', '/', '~', 'o', '.', '.', 'v', 'n', '2', '#', ' ',
};
// clang-format on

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

std::string cp437ToUtf8(std::string_view cp437_text) {
  std::string out;
  for (const char c : cp437_text) {
    utf8::append(out, cp437ToUnicode(static_cast<std::uint8_t>(c)));
  }
  return out;
}

}  // namespace vellora
