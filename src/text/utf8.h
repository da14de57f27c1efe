#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// UTF-8, written and read in this one place by the program, its tools and its tests.
namespace vellora::utf8 {

// The replacement character, encoded for what has no UTF-8 form.
inline constexpr char32_t kReplacement = U'\uFFFD';

// Whether `byte` continues a character (10xxxxxx) rather than starting one.
constexpr bool isContinuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// How many bytes the character that `lead` starts takes, 1-4; 0 for a byte that starts none (a
// continuation byte, or one of C0, C1, F5-FF, which only start overlong or too large forms).
constexpr std::size_t sequenceLength(char lead) {
  const auto byte = static_cast<unsigned char>(lead);
  return byte < 0x80 ? 1 : byte < 0xC2 ? 0 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : byte < 0xF5 ? 4 : 0;
}

// Appends the UTF-8 form of `ch`: one to four bytes, or the replacement character's three for a
// surrogate or a value above U+10FFFF.
void append(std::string& out, char32_t ch);
std::string encode(char32_t ch);

// The character at the start of some text, and how many bytes it took.
struct Decoded {
  std::optional<char32_t> ch;  // nullopt for a malformed or cut-off sequence
  std::size_t length = 0;      // at least 1 unless the text is empty; 1 for a malformed sequence
};
// Decodes strictly: no overlong form, no surrogate, nothing above U+10FFFF. A malformed sequence
// gives up its first byte alone, so that decoding goes on at the next.
Decoded decode(std::string_view text);

// The number of characters of UTF-8 text: the bytes that do not continue a character.
std::size_t count(std::string_view text);

}  // namespace vellora::utf8
