/*
 * Turns code points into UTF-8 bytes and back, keeping no state between calls. Writing always
 * yields valid bytes, since append() swaps in a replacement, while decode() reports bad input
 * through an empty `ch`. A caller walks a text by dropping `length` bytes after each decode()
 * until none are left.
 */
#include "text/utf8.h"

namespace vellora::utf8 {

void append(std::string& out, char32_t ch) {
  if ((ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) {
    ch = kReplacement;
  }
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    // U+00E9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

std::string encode(char32_t ch) {
  std::string out;
  append(out, ch);
  return out;
}

Decoded decode(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  const std::size_t length = sequenceLength(text[0]);
  // Checked before the loop so that text[i] stays within the view: E2 82 alone needs three bytes
  // and fails here.
  if (length == 0 || length > text.size()) {
    return {std::nullopt, 1};
  }
  // The lead's own bits, then six from each continuation byte.
  constexpr unsigned char kLeadBits[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t ch = static_cast<unsigned char>(text[0]) & kLeadBits[length];
  for (std::size_t i = 1; i < length; ++i) {
    if (!isContinuation(text[i])) {
      return {std::nullopt, 1};
    }
    ch = ch << 6 | (static_cast<unsigned char>(text[i]) & 0x3F);
  }
  // The smallest character that needs this many bytes: anything below it is an overlong form.
  constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  // The lead byte alone cannot rule these out: E0 80 AF yields 0x2F, below 0x800, and F4 90 80 80
  // yields 0x110000.
  if (ch < kSmallest[length] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) {
    return {std::nullopt, 1};
  }
  return {ch, length};
}

std::size_t count(std::string_view text) {
  std::size_t characters = 0;
  for (const char byte : text) {
    // Nothing is validated, so a stray 0x80 adds 0 here although decode() takes a step for it.
    characters += isContinuation(byte) ? 0 : 1;
  }
  return characters;
}

}  // namespace vellora::utf8
