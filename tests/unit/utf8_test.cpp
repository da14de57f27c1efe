/*
 * Checks the UTF-8 encoder, decoder and measuring functions against hand-written bytes at the
 * edges of each length, then against one another over the whole range of characters.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace vellora::utf8 {
namespace {

// The lengths change between 7F and 80, 7FF and 800, FFFF and 10000. Surrogates and values above
// 10FFFF come out as EF BF BD, the form of U+FFFD.
TEST(Utf8, EncodesEachLengthAtItsEdgesAndReplacesWhatHasNoForm) {
  struct Case {
    char32_t ch;
    std::string bytes;
  };
  const Case cases[] = {
      {U'\0', std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {U'é', "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {U'░', "\xE2\x96\x91"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0xD800, "\xEF\xBF\xBD"},
      {0xDFFF, "\xEF\xBF\xBD"},
      {0x110000, "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.ch));
    EXPECT_EQ(encode(c.ch), c.bytes);
    // Starting from "x" shows that append keeps what the string already holds.
    std::string out = "x";
    append(out, c.ch);
    EXPECT_EQ(out, "x" + c.bytes);
  }
}

// Malformed input gives no character and length 1, so a caller can go on at the next byte: after
// E2 41 AC it still finds the 41. Empty input gives length 0. Overlong forms are refused although
// their bits make a value, as E0 9F BF would make 7FF, which fits in two bytes.
TEST(Utf8, DecodesStrictlyAndGivesUpOneByteOfWhatIsMalformed) {
  struct Case {
    const char* what;
    std::string bytes;
    std::optional<char32_t> ch;
    std::size_t length;
  };
  const Case cases[] = {
      {"nothing", "", std::nullopt, 0},
      {"ASCII, the rest left", "ab", U'a', 1},
      {"two bytes", "\xC3\xA9!", U'é', 2},
      {"three bytes", "\xE2\x82\xAC", U'€', 3},
      {"four bytes", "\xF0\x9F\x82\xA1", U'\U0001F0A1', 4},
      {"the largest", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"a stray continuation byte", "\x80\x41", std::nullopt, 1},
      {"cut off", "\xE2\x82", std::nullopt, 1},
      {"interrupted", "\xE2\x41\xAC", std::nullopt, 1},
      {"overlong two", std::string("\xC0\x80", 2), std::nullopt, 1},
      {"overlong two, C1", "\xC1\xBF", std::nullopt, 1},
      {"overlong three", "\xE0\x9F\xBF", std::nullopt, 1},
      {"overlong four", "\xF0\x8F\xBF\xBF", std::nullopt, 1},
      {"a surrogate", "\xED\xA0\x80", std::nullopt, 1},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", std::nullopt, 1},
      {"an old five-byte lead", "\xF8\x88\x80\x80\x80", std::nullopt, 1},
      {"FF", "\xFF", std::nullopt, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded decoded = decode(c.bytes);
    EXPECT_EQ(decoded.ch, c.ch);
    EXPECT_EQ(decoded.length, c.length);
  }
}

TEST(Utf8, EveryCharacterComesBackAsItWent) {
  for (char32_t ch = 0; ch <= 0x10FFFF; ++ch) {
    // Surrogates are left out because encode replaces them, so they could not come back.
    if (ch >= 0xD800 && ch <= 0xDFFF) {
      continue;
    }
    const std::string bytes = encode(ch);
    const Decoded decoded = decode(bytes);
    // ASSERT stops at the first failure; EXPECT could report over a million.
    ASSERT_EQ(decoded.ch, ch) << static_cast<unsigned>(ch);
    ASSERT_EQ(decoded.length, bytes.size());
    ASSERT_EQ(sequenceLength(bytes[0]), bytes.size());
    ASSERT_EQ(count(bytes), 1u);
  }
}

TEST(Utf8, MeasuresCharactersByTheirBytes) {
  struct Case {
    char lead;
    std::size_t length;
  };
  const Case cases[] = {{'A', 1},    {'\x7F', 1}, {'\x80', 0}, {'\xBF', 0}, {'\xC0', 0},
                        {'\xC1', 0}, {'\xC2', 2}, {'\xDF', 2}, {'\xE0', 3}, {'\xEF', 3},
                        {'\xF0', 4}, {'\xF4', 4}, {'\xF5', 0}, {'\xFF', 0}};
  for (const Case& c : cases) {
    // Plain char may be signed, and then '\x80' would compare as negative and miss the range
    // below.
    const auto byte = static_cast<unsigned char>(c.lead);
    SCOPED_TRACE(static_cast<int>(byte));
    EXPECT_EQ(sequenceLength(c.lead), c.length);
    EXPECT_EQ(isContinuation(c.lead), byte >= 0x80 && byte <= 0xBF);
  }
  EXPECT_EQ(count(""), 0u);
  EXPECT_EQ(count("BET"), 3u);
  // Ten bytes, of lengths 2, 3, 4 and 1, make four characters.
  EXPECT_EQ(count("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x82\xA1x"), 4u);
}

}  // namespace
}  // namespace vellora::utf8
