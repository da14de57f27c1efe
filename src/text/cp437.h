#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellora {

// The Unicode character that shows code page 437's glyph for `code` (0x01 is U+263A, 0xB0 is
// U+2591 ...). Code 0 shows as a space.
char32_t cp437ToUnicode(std::uint8_t code);
// Code page 437 text as the UTF-8 text of its glyphs.
std::string cp437ToUtf8(std::string_view cp437_text);
// A plain ASCII stand-in for terminals whose locale is not UTF-8.
char cp437ToAscii(std::uint8_t code);
// The code page 437 code of a typed Unicode character, if it has one.
std::optional<std::uint8_t> unicodeToCp437(char32_t ch);

}  // namespace vellora
