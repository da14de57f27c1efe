#include "render/tools/psf_font.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string_view>

#include "text/cp437.h"
#include "text/utf8.h"

namespace vellora {

namespace {

constexpr std::uint8_t kPsf1Magic[] = {0x36, 0x04};
constexpr std::uint8_t kPsf2Magic[] = {0x72, 0xB5, 0x4A, 0x86};
constexpr std::size_t kPsf1HeaderSize = 4;
constexpr std::size_t kPsf2HeaderSize = 32;

constexpr std::uint8_t kPsf1Mode512 = 0x01;
constexpr std::uint8_t kPsf1ModeHasTable = 0x02;
constexpr std::uint8_t kPsf1ModeHasSequences = 0x04;  // a table with sequences is a table too
constexpr std::uint16_t kPsf1Separator = 0xFFFF;      // ends a glyph's entry
constexpr std::uint16_t kPsf1StartSequence = 0xFFFE;

constexpr std::uint32_t kPsf2HasTable = 0x01;
constexpr std::uint8_t kPsf2Separator = 0xFF;
constexpr std::uint8_t kPsf2StartSequence = 0xFE;

std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

bool startsWith(std::span<const std::uint8_t> file, std::span<const std::uint8_t> magic) {
  return file.size() >= magic.size() && std::equal(magic.begin(), magic.end(), file.begin());
}

std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

std::string glyphError(int glyph, std::string_view what) {
  return "the Unicode table " + std::string(what) + " at glyph " + std::to_string(glyph);
}

// Copies the bitmaps, which must fit in the file from `offset` on.
void takeBitmaps(PsfFont& font, std::span<const std::uint8_t> file, std::size_t offset) {
  const std::uint64_t size = static_cast<std::uint64_t>(font.glyph_count) *
                             static_cast<std::uint64_t>(font.height) *
                             static_cast<std::uint64_t>(font.bytes_per_row);
  if (offset > file.size() || size > file.size() - offset) {
    throw FontError("the file ends inside its glyphs (" + std::to_string(font.glyph_count) + " glyphs of " +
                    std::to_string(font.width) + " x " + std::to_string(font.height) + " need " +
                    std::to_string(size) + " bytes)");
  }
  font.bitmaps.assign(file.begin() + static_cast<std::ptrdiff_t>(offset),
                      file.begin() + static_cast<std::ptrdiff_t>(offset + size));
}

void addCharacter(PsfFont& font, char32_t ch, int glyph) {
  font.glyph_of.emplace(ch, glyph);  // the first glyph listed for a character keeps it
}

// Version 1's table: for each glyph, 16-bit little-endian characters, then sequences each started by
// 0xFFFE, then 0xFFFF.
void readPsf1Table(PsfFont& font, std::span<const std::uint8_t> table) {
  std::size_t at = 0;
  for (int glyph = 0; glyph < font.glyph_count; ++glyph) {
    bool in_sequence = false;
    for (;;) {
      if (at + 2 > table.size()) {
        throw FontError(glyphError(glyph, "ends early"));
      }
      const auto value = static_cast<std::uint16_t>(table[at] | table[at + 1] << 8);
      at += 2;
      if (value == kPsf1Separator) {
        break;
      }
      if (value == kPsf1StartSequence) {
        in_sequence = true;
      } else if (!in_sequence) {
        addCharacter(font, value, glyph);
      }
    }
  }
}

// Version 2's table: for each glyph, UTF-8 characters, then sequences each started by 0xFE, then
// 0xFF.
void readPsf2Table(PsfFont& font, std::span<const std::uint8_t> table) {
  std::size_t at = 0;
  for (int glyph = 0; glyph < font.glyph_count; ++glyph) {
    bool in_sequence = false;
    for (;;) {
      if (at >= table.size()) {
        throw FontError(glyphError(glyph, "ends early"));
      }
      if (table[at] == kPsf2Separator) {
        ++at;
        break;
      }
      if (table[at] == kPsf2StartSequence) {
        ++at;
        in_sequence = true;
        continue;
      }
      const utf8::Decoded ch =
          utf8::decode(std::string_view(reinterpret_cast<const char*>(table.data()) + at, table.size() - at));
      if (!ch.ch) {
        throw FontError(glyphError(glyph, "has malformed UTF-8"));
      }
      at += ch.length;
      if (!in_sequence) {
        addCharacter(font, *ch.ch, glyph);
      }
    }
  }
}

PsfFont readVersion1(std::span<const std::uint8_t> file) {
  if (file.size() < kPsf1HeaderSize) {
    throw FontError("the file ends inside its PSF1 header");
  }
  const std::uint8_t mode = file[2];
  PsfFont font;
  font.width = 8;
  font.height = file[3];
  font.bytes_per_row = 1;
  font.glyph_count = mode & kPsf1Mode512 ? 512 : 256;
  font.has_unicode_table = (mode & (kPsf1ModeHasTable | kPsf1ModeHasSequences)) != 0;
  if (font.height == 0) {
    throw FontError("the PSF1 header gives glyphs of no height");
  }
  takeBitmaps(font, file, kPsf1HeaderSize);
  if (font.has_unicode_table) {
    readPsf1Table(font, file.subspan(kPsf1HeaderSize + font.bitmaps.size()));
  }
  return font;
}

PsfFont readVersion2(std::span<const std::uint8_t> file) {
  if (file.size() < kPsf2HeaderSize) {
    throw FontError("the file ends inside its PSF2 header");
  }
  const std::uint32_t header_size = le32(file, 8);
  const std::uint32_t flags = le32(file, 12);
  const std::uint32_t glyph_count = le32(file, 16);
  const std::uint32_t bytes_per_glyph = le32(file, 20);
  const std::uint32_t height = le32(file, 24);
  const std::uint32_t width = le32(file, 28);
  // Bounds that no console font comes near keep the sizes below far from overflow.
  constexpr std::uint32_t kMostGlyphs = 1 << 20;
  constexpr std::uint32_t kLargestSide = 1 << 12;
  if (header_size < kPsf2HeaderSize || glyph_count == 0 || glyph_count > kMostGlyphs || width == 0 ||
      width > kLargestSide || height == 0 || height > kLargestSide) {
    throw FontError("the PSF2 header is not a font's (header of " + std::to_string(header_size) + " bytes, " +
                    std::to_string(glyph_count) + " glyphs of " + std::to_string(width) + " x " +
                    std::to_string(height) + ")");
  }
  PsfFont font;
  font.width = static_cast<int>(width);
  font.height = static_cast<int>(height);
  font.bytes_per_row = static_cast<int>((width + 7) / 8);
  font.glyph_count = static_cast<int>(glyph_count);
  font.has_unicode_table = (flags & kPsf2HasTable) != 0;
  if (bytes_per_glyph != height * static_cast<std::uint32_t>(font.bytes_per_row)) {
    throw FontError("the PSF2 header gives " + std::to_string(bytes_per_glyph) + " bytes to a glyph of " +
                    std::to_string(width) + " x " + std::to_string(height));
  }
  takeBitmaps(font, file, header_size);
  if (font.has_unicode_table) {
    readPsf2Table(font, file.subspan(header_size + font.bitmaps.size()));
  }
  return font;
}

}  // namespace

std::span<const std::uint8_t> PsfFont::glyph(int index) const {
  const auto size = static_cast<std::size_t>(height * bytes_per_row);
  return std::span<const std::uint8_t>(bitmaps).subspan(static_cast<std::size_t>(index) * size, size);
}

PsfFont readPsf(std::span<const std::uint8_t> file) {
  if (startsWith(file, kPsf2Magic)) {
    return readVersion2(file);
  }
  if (startsWith(file, kPsf1Magic)) {
    return readVersion1(file);
  }
  throw FontError("not a PSF font (no PSF1 or PSF2 magic number; a .gz file must be decompressed first)");
}

GlyphTable codePage437Glyphs(const PsfFont& font) {
  if (font.width != kGlyphWidth || font.height != kGlyphHeight) {
    throw FontError("the glyphs are " + std::to_string(font.width) + " x " + std::to_string(font.height) +
                    ", not 8 x 16");
  }
  if (!font.has_unicode_table) {
    throw FontError("the font has no Unicode table to find the code page 437 glyphs by");
  }
  GlyphTable table{};
  std::string missing;
  for (int code = 0; code < kGlyphCount; ++code) {
    // Code 0 is a blank cell, which cp437ToUnicode gives as the space: the font's space glyph.
    const char32_t ch = cp437ToUnicode(static_cast<std::uint8_t>(code));
    const auto found = font.glyph_of.find(ch);
    if (found == font.glyph_of.end()) {
      missing += (missing.empty() ? "" : ", ") + hex(static_cast<unsigned>(code), 2) + " (U+" +
                 hex(static_cast<unsigned>(ch), 4) + ")";
      continue;
    }
    const std::span<const std::uint8_t> rows = font.glyph(found->second);
    std::copy(rows.begin(), rows.end(), table.begin() + code * kGlyphHeight);
  }
  if (!missing.empty()) {
    throw FontError("the font has no glyph for code page 437 codes " + missing);
  }
  return table;
}

std::string fontTableSource(const GlyphTable& glyphs, std::string_view origin) {
  std::ostringstream out;
  out << "// The VGA 8 x 16 glyphs of code page 437, generated by vellora_make_font from " << origin
      << ".\n// Do not edit: the build writes it again.\n"
      << "#include \"render/font.h\"\n\nnamespace vellora {\n\nconst GlyphTable kVgaFont = {\n";
  for (int code = 0; code < kGlyphCount; ++code) {
    out << "    ";
    for (int y = 0; y < kGlyphHeight; ++y) {
      out << "0x" << hex(glyphs[static_cast<std::size_t>(code * kGlyphHeight + y)], 2) << ",";
      out << (y + 1 < kGlyphHeight ? " " : "");
    }
    out << "  // " << hex(static_cast<unsigned>(code), 2) << "\n";
  }
  out << "};\n\n}  // namespace vellora\n";
  return out.str();
}

}  // namespace vellora
