/*
 * Builds small PSF1 and PSF2 fonts in memory and follows them through readPsf to a PsfFont, then
 * through codePage437Glyphs to the GlyphTable the game draws with; the last test checks the C++
 * source that fontTableSource writes from such a table. makePsf1 and makePsf2 lay out header,
 * glyph rows and Unicode table byte by byte, and the refusal tests shorten these files or patch
 * them at fixed offsets. glyphRows serves both sides, filling the files and stating the expected
 * rows, so a change to it keeps the two in step.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "render/tools/psf_font.h"
#include "text/cp437.h"
#include "text/utf8.h"

namespace vellora {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::HasSubstr;

// In a glyph's table entry, what follows this stands for multi-character sequences.
constexpr char32_t kSequence = 0xFFFFFFFF;

// Glyph g's rows: the first row is g's low byte, so that every glyph of a 256-glyph font differs.
Bytes glyphRows(int glyph, int rows, int bytes_per_row) {
  // The step of 37 makes neighbouring rows differ, so a glyph read from a shifted offset is
  // noticed. Glyph 200 begins 200, 237, 18, the last being 274 cut to eight bits.
  Bytes out;
  for (int k = 0; k < rows * bytes_per_row; ++k) {
    out.push_back(static_cast<std::uint8_t>(glyph + k * 37));
  }
  return out;
}

// Little-endian, as both PSF versions store their numbers. Bits above the sixteenth are dropped,
// so a character past U+FFFF cannot go into a PSF1 table.
void append16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void append32(Bytes& out, std::uint32_t value) {
  append16(out, value & 0xFFFF);
  append16(out, value >> 16);
}

void appendUtf8(Bytes& out, char32_t ch) {
  for (const char byte : utf8::encode(ch)) {
    out.push_back(static_cast<std::uint8_t>(byte));
  }
}

// One table entry per glyph, from the first; glyphs past the list get empty entries.
using Table = std::vector<std::vector<char32_t>>;

// A PSF1 file: 256 glyphs, or 512 with mode bit 0; a table whenever the mode says so.
Bytes makePsf1(std::uint8_t mode, int height, const Table& table) {
  // The height is also the size of a glyph in bytes, since PSF1 glyphs are 8 pixels wide. With
  // mode 0 and height 16 the file has 4 + 256 * 16 = 4100 bytes.
  Bytes out = {0x36, 0x04, mode, static_cast<std::uint8_t>(height)};
  const int glyphs = mode & 0x01 ? 512 : 256;
  for (int g = 0; g < glyphs; ++g) {
    const Bytes rows = glyphRows(g, height, 1);
    out.insert(out.end(), rows.begin(), rows.end());
  }
  if (mode & 0x06) {
    for (int g = 0; g < glyphs; ++g) {
      if (g < static_cast<int>(table.size())) {
        for (const char32_t ch : table[static_cast<std::size_t>(g)]) {
          append16(out, ch == kSequence ? 0xFFFE : ch);
        }
      }
      // Written for glyphs without characters too: entries carry no glyph number, so their
      // position alone ties them to a glyph.
      append16(out, 0xFFFF);
    }
  }
  return out;
}

struct Psf2Layout {
  int width = 8;
  int height = 16;
  int glyphs = 256;
  std::uint32_t header_size = 32;  // more than 32 puts padding before the glyphs
  bool has_table = true;
};

Bytes makePsf2(const Psf2Layout& layout, const Table& table) {
  // Rows are padded to whole bytes: width 8 takes 1 byte, width 9 takes (9 + 7) / 8 = 2.
  const int bytes_per_row = (layout.width + 7) / 8;
  // Eight 32-bit fields: magic at offset 0, version at 4, header size at 8, flags at 12, glyph
  // count at 16, bytes per glyph at 20, height at 24, width at 28. The refusal test patches bytes
  // at 8, 9, 12 and 20, so a change of order here must be carried over there.
  Bytes out = {0x72, 0xB5, 0x4A, 0x86};
  append32(out, 0);
  append32(out, layout.header_size);
  append32(out, layout.has_table ? 1 : 0);
  append32(out, static_cast<std::uint32_t>(layout.glyphs));
  append32(out, static_cast<std::uint32_t>(layout.height * bytes_per_row));
  append32(out, static_cast<std::uint32_t>(layout.height));
  append32(out, static_cast<std::uint32_t>(layout.width));
  // With header_size 40 this adds eight bytes of 0xEE, and a reader that took the glyphs from
  // offset 32 would get their rows shifted. A size under 32 would cut off fields just written.
  out.resize(layout.header_size, 0xEE);
  for (int g = 0; g < layout.glyphs; ++g) {
    const Bytes rows = glyphRows(g, layout.height, bytes_per_row);
    out.insert(out.end(), rows.begin(), rows.end());
  }
  if (layout.has_table) {
    for (int g = 0; g < layout.glyphs; ++g) {
      if (g < static_cast<int>(table.size())) {
        for (const char32_t ch : table[static_cast<std::size_t>(g)]) {
          // 0xFE and 0xFF never occur in UTF-8, so they can stand between encoded characters as
          // sequence mark and terminator.
          if (ch == kSequence) {
            out.push_back(0xFE);
          } else {
            appendUtf8(out, ch);
          }
        }
      }
      out.push_back(0xFF);
    }
  }
  return out;
}

// A complete code page 437 table whose glyphs stand in a scrambled order: glyph g shows code
// g ^ 0x5A. The glyph of code 0 lists U+0000, which the game must not take for its blank code 0.
Table scrambledCp437Table() {
  Table table(256);
  for (int g = 0; g < 256; ++g) {
    // XOR with the same value undoes itself, so code c is found at glyph c ^ 0x5A: the space,
    // 0x20, at glyph 0x7A. No code keeps its own number, so copying glyphs by position would fail.
    const int code = g ^ 0x5A;
    table[static_cast<std::size_t>(g)] = {code == 0 ? U'\0'
                                                    : cp437ToUnicode(static_cast<std::uint8_t>(code))};
  }
  return table;
}

std::vector<std::uint8_t> glyphOf(const GlyphTable& table, int code) {
  return {table.begin() + code * kGlyphHeight, table.begin() + (code + 1) * kGlyphHeight};
}

TEST(PsfReader, ReadsVersion1WithItsTable) {
  const Table table = {{U'A', U'\u0391'}, {U'\u263A', kSequence, U'e', U'\u0301'}, {}, {U'A'}};
  const PsfFont font = readPsf(makePsf1(0x02, 14, table));
  EXPECT_EQ(font.width, 8);
  EXPECT_EQ(font.height, 14);
  EXPECT_EQ(font.glyph_count, 256);
  EXPECT_EQ(font.bytes_per_row, 1);
  ASSERT_TRUE(font.has_unicode_table);
  const auto rows = font.glyph(200);
  EXPECT_EQ(Bytes(rows.begin(), rows.end()), glyphRows(200, 14, 1));
  // Two characters for glyph 0; the sequence after U+263A is no single character; a character listed
  // again for a later glyph stays with the first.
  EXPECT_EQ(font.glyph_of, (std::map<char32_t, int>{{U'A', 0}, {U'\u0391', 0}, {U'\u263A', 1}}));
}

TEST(PsfReader, ReadsVersion1ModeBits) {
  struct Case {
    std::uint8_t mode;
    int glyphs;
    bool table;
  };
  const Case cases[] = {{0x00, 256, false}, {0x01, 512, false}, {0x03, 512, true}, {0x04, 256, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int{c.mode});
    // makePsf1 ignores the list when the mode has neither table bit, which is why 'x' is then
    // expected to be missing from glyph_of.
    const PsfFont font = readPsf(makePsf1(c.mode, 16, {{U'x'}}));
    EXPECT_EQ(font.glyph_count, c.glyphs);
    EXPECT_EQ(font.has_unicode_table, c.table);
    EXPECT_EQ(font.glyph_of.count(U'x'), c.table ? 1U : 0U);
    const auto last = font.glyph(c.glyphs - 1);
    EXPECT_EQ(Bytes(last.begin(), last.end()), glyphRows(c.glyphs - 1, 16, 1));
  }
}

TEST(PsfReader, ReadsVersion2WithUtf8TablePaddingAndWideRows) {
  // U+1F0A1 stands first inside glyph 1's sequence, then alone for glyph 2. It must map to 2, and
  // the 'x' after it to nothing: the rest of an entry after a sequence mark names no single
  // character.
  const Table table = {{U'a', U'\u00C7'}, {U'\u2591', kSequence, U'\U0001F0A1', U'x'}, {U'\U0001F0A1'}};
  const PsfFont font = readPsf(makePsf2({.width = 9, .height = 18, .glyphs = 3, .header_size = 40}, table));
  EXPECT_EQ(font.width, 9);
  EXPECT_EQ(font.height, 18);
  EXPECT_EQ(font.glyph_count, 3);
  EXPECT_EQ(font.bytes_per_row, 2);
  const auto rows = font.glyph(2);
  EXPECT_EQ(Bytes(rows.begin(), rows.end()), glyphRows(2, 18, 2));
  EXPECT_EQ(font.glyph_of,
            (std::map<char32_t, int>{{U'a', 0}, {U'\u00C7', 0}, {U'\u2591', 1}, {U'\U0001F0A1', 2}}));
}

TEST(PsfReader, RefusesFilesThatAreNotWholeFonts) {
  Bytes psf1_short_table = makePsf1(0x02, 16, {});
  psf1_short_table.resize(psf1_short_table.size() - 1);
  Bytes psf1_short_glyphs = makePsf1(0x00, 16, {});
  psf1_short_glyphs.resize(4 + 255 * 16);
  Bytes psf2_short_glyphs = makePsf2({.glyphs = 4, .has_table = false}, {});
  psf2_short_glyphs.pop_back();
  Bytes psf2_bad_glyph_size = makePsf2({.glyphs = 1}, {});
  // The field held 16; 15 no longer equals 16 rows of 1 byte.
  psf2_bad_glyph_size[20] = 15;
  Bytes psf2_no_table_end = makePsf2({.glyphs = 2}, {{U'a'}});
  psf2_no_table_end.pop_back();
  Bytes psf2_header_past_end = makePsf2({.glyphs = 1, .has_table = false}, {});
  psf2_header_past_end[8] = 0xFF;
  psf2_header_past_end[9] = 0xFF;
  // Builds a one-glyph file without a table, then sets the flag and appends the given bytes, so
  // they are the whole table. C0 80 is an overlong U+0000, ED A0 80 would be U+D800, F4 90 80 80
  // would be U+110000, and E2 96 lacks its third byte.
  const auto psf2_with_table_bytes = [](Bytes tail) {
    Bytes file = makePsf2({.glyphs = 1, .has_table = false}, {});
    file[12] = 1;
    file.insert(file.end(), tail.begin(), tail.end());
    return file;
  };

  struct Case {
    const char* what;
    Bytes file;
    const char* message;
  };
  const Case cases[] = {
      {"empty", {}, "not a PSF font"},
      {"gzip-compressed", {0x1F, 0x8B, 0x08, 0x00}, "decompressed first"},
      {"PSF1 header cut short", {0x36, 0x04, 0x02}, "inside its PSF1 header"},
      {"PSF1 glyphs cut short", psf1_short_glyphs, "ends inside its glyphs"},
      {"PSF1 glyphs of no height", {0x36, 0x04, 0x00, 0x00}, "no height"},
      {"PSF1 table cut short", psf1_short_table, "ends early at glyph 255"},
      {"PSF2 header cut short", Bytes{0x72, 0xB5, 0x4A, 0x86, 0, 0, 0, 0}, "inside its PSF2 header"},
      {"PSF2 no glyphs", makePsf2({.glyphs = 0, .has_table = false}, {}), "not a font's"},
      {"PSF2 header size past the end", psf2_header_past_end, "ends inside its glyphs"},
      {"PSF2 glyphs cut short", psf2_short_glyphs, "ends inside its glyphs"},
      {"PSF2 glyph size against its sides", psf2_bad_glyph_size, "15 bytes to a glyph of 8 x 16"},
      {"PSF2 table cut short", psf2_no_table_end, "ends early at glyph 1"},
      {"PSF2 overlong UTF-8", psf2_with_table_bytes({0xC0, 0x80, 0xFF}), "malformed UTF-8 at glyph 0"},
      {"PSF2 stray continuation byte", psf2_with_table_bytes({0x80, 0xFF}), "malformed UTF-8"},
      {"PSF2 surrogate", psf2_with_table_bytes({0xED, 0xA0, 0x80, 0xFF}), "malformed UTF-8"},
      {"PSF2 beyond U+10FFFF", psf2_with_table_bytes({0xF4, 0x90, 0x80, 0x80, 0xFF}), "malformed UTF-8"},
      {"PSF2 character cut short", psf2_with_table_bytes({0xE2, 0x96}), "malformed UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      readPsf(c.file);
      // Reached when readPsf returns normally; without it a wrongly accepted file would pass
      // unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const FontError& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.message));
    }
  }
}

TEST(Cp437Glyphs, FindsEveryCodeThroughTheUnicodeTable) {
  for (const bool version2 : {false, true}) {
    SCOPED_TRACE(version2 ? "PSF2" : "PSF1");
    const Bytes file =
        version2 ? makePsf2({}, scrambledCp437Table()) : makePsf1(0x02, 16, scrambledCp437Table());
    const GlyphTable glyphs = codePage437Glyphs(readPsf(file));
    for (int code = 1; code < 256; ++code) {
      SCOPED_TRACE(code);
      EXPECT_EQ(glyphOf(glyphs, code), glyphRows(code ^ 0x5A, 16, 1));
    }
    // Code 0 is a blank cell: it takes the space's glyph, not the one listed for U+0000.
    EXPECT_EQ(glyphOf(glyphs, 0), glyphRows(' ' ^ 0x5A, 16, 1));
  }
}

TEST(Cp437Glyphs, RefusesFontsThatCannotShowTheGame) {
  Table without_house = scrambledCp437Table();
  // Glyph 0x25 now lists U+2303 in place of U+2302, and glyph 0xEA has U+2591 only behind a
  // sequence mark, which does not count as having the character. Both codes must be named in one
  // message, so the search may not stop at the first gap.
  without_house[0x7F ^ 0x5A] = {U'\u2302' + 1};
  without_house[0xB0 ^ 0x5A] = {kSequence, U'\u2591'};
  struct Case {
    const char* what;
    Bytes file;
    const char* message;
  };
  const Case cases[] = {
      {"8 x 14", makePsf1(0x02, 14, scrambledCp437Table()), "the glyphs are 8 x 14, not 8 x 16"},
      {"9 x 16", makePsf2({.width = 9}, scrambledCp437Table()), "the glyphs are 9 x 16, not 8 x 16"},
      {"no table", makePsf1(0x00, 16, {}), "has no Unicode table"},
      {"codes missing", makePsf2({}, without_house),
       "no glyph for code page 437 codes 7F (U+2302), B0 (U+2591)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Kept outside the try block: these files are readable fonts, and the refusal has to come from
    // codePage437Glyphs.
    const PsfFont font = readPsf(c.file);
    try {
      codePage437Glyphs(font);
      ADD_FAILURE() << "accepted";
    } catch (const FontError& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.message));
    }
  }
}

TEST(FontTableSource, DefinesTheTableWithEveryByteInOrder) {
  GlyphTable glyphs{};
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    // i * 7 alone repeats after 256 bytes, since 7 * 256 is a multiple of 256. Adding i / 256
    // shifts the next block by one, so byte 0 is 0 and byte 256 is 1, and swapped blocks are
    // noticed.
    glyphs[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  }
  const std::string source = fontTableSource(glyphs, "test8x16.psf");
  EXPECT_THAT(source, HasSubstr("from test8x16.psf"));
  EXPECT_THAT(source, HasSubstr("#include \"render/font.h\""));
  const auto body = source.find("const GlyphTable kVgaFont = {");
  ASSERT_NE(body, std::string::npos);
  // Expects two upper-case digits and a comma after each byte, the last one included; a byte
  // written otherwise is skipped here and makes the final comparison fail.
  const std::regex byte("0x([0-9A-F]{2}),");
  std::vector<std::uint8_t> written;
  for (auto it = std::sregex_iterator(source.begin() + static_cast<std::ptrdiff_t>(body), source.end(), byte);
       it != std::sregex_iterator(); ++it) {
    written.push_back(static_cast<std::uint8_t>(std::stoi((*it)[1].str(), nullptr, 16)));
  }
  EXPECT_EQ(written, std::vector<std::uint8_t>(glyphs.begin(), glyphs.end()));
}

}  // namespace
}  // namespace vellora
