/*
 * Checks the mapping between code page 437 and Unicode in both directions, and the ASCII fallback
 * for each code. Known glyphs pin single entries, while the loops over the codes check properties
 * that must hold across the table.
 */
#include "text/cp437.h"

#include <gtest/gtest.h>

namespace vellora {
namespace {

TEST(Cp437, GlyphsOfKnownCodes) {
  struct Case {
    std::uint8_t code;
    char32_t unicode;
  };
  const Case cases[] = {
      {0x00, U' '}, {0x01, U'☺'}, {0x07, U'•'}, {0x1F, U'▼'}, {0x41, U'A'},      {0x7E, U'~'}, {0x7F, U'⌂'},
      {0x80, U'Ç'}, {0x82, U'é'}, {0x9C, U'£'}, {0x9E, U'₧'}, {0xA4, U'ñ'},      {0xAB, U'½'}, {0xB0, U'░'},
      {0xB1, U'▒'}, {0xB3, U'│'}, {0xC9, U'╔'}, {0xDB, U'█'}, {0xDC, U'▄'},      {0xE0, U'α'}, {0xE1, U'ß'},
      {0xEC, U'∞'}, {0xF9, U'∙'}, {0xFA, U'·'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) {
    // The cast makes the code print as a number; a uint8_t would be streamed as a character.
    SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << int{c.code});
    EXPECT_EQ(cp437ToUnicode(c.code), c.unicode);
  }
}

TEST(Cp437, EveryCodeButZeroRoundTrips) {
  // Zero is left out because it shows as a blank, and a blank maps back to 0x20.
  for (int code = 1; code < 256; ++code) {
    SCOPED_TRACE(code);
    const auto back = unicodeToCp437(cp437ToUnicode(static_cast<std::uint8_t>(code)));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, code);
  }
}

TEST(Cp437, TypedCharactersOutsideTheCodePageHaveNoCode) {
  struct Case {
    char32_t typed;
    std::optional<std::uint8_t> code;
  };
  // Some typed characters take the code of a look-alike: Greek beta gives 0xE1, whose glyph is the
  // sharp s. The carriage return keeps its control code 0x0D.
  const Case cases[] = {
      {U'€', std::nullopt}, {U'ł', std::nullopt}, {U'日', std::nullopt}, {U'\u00AD', std::nullopt},
      {U'β', 0xE1},         {U'μ', 0xE6},         {U' ', 0x20},          {U'\r', 0x0D},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c.typed));
    EXPECT_EQ(unicodeToCp437(c.typed), c.code);
  }
}

TEST(Cp437, AsciiFallbackIsPrintableAndKeepsAscii) {
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(code);
    const char shown = cp437ToAscii(static_cast<std::uint8_t>(code));
    // Where char is signed, a byte above 0x7F is negative and fails here.
    EXPECT_GE(shown, 0x20);
    EXPECT_LE(shown, 0x7E);
    if (code >= 0x20 && code < 0x7F) {
      EXPECT_EQ(shown, code);
    }
  }
  // The title logo's shades must stay distinguishable from each other and from blanks.
  EXPECT_NE(cp437ToAscii(0xB0), cp437ToAscii(0xB1));
  EXPECT_NE(cp437ToAscii(0xB0), ' ');
  EXPECT_EQ(cp437ToAscii(0xC4), '-');
  EXPECT_EQ(cp437ToAscii(0xBA), '|');
}

}  // namespace
}  // namespace vellora
