#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "render/font.h"

namespace vellora {

// A console font file that cannot give the game its glyphs; what() says why in a plain sentence.
class FontError : public std::runtime_error {
 public:
  explicit FontError(const std::string& message) : std::runtime_error(message) {}
};

// A PC screen font (PSF version 1 or 2) as read from an uncompressed file.
struct PsfFont {
  int width = 0;   // pixels
  int height = 0;  // pixels, which is also the number of rows of a glyph
  int glyph_count = 0;
  int bytes_per_row = 0;  // each row padded to whole bytes, leftmost pixel in the top bit
  // glyph_count glyphs of height * bytes_per_row bytes each, in the file's order.
  std::vector<std::uint8_t> bitmaps;
  bool has_unicode_table = false;
  // From the font's Unicode table: the glyph that shows each single character. A character listed
  // for more than one glyph keeps the first; multi-character sequences are not kept.
  std::map<char32_t, int> glyph_of;

  std::span<const std::uint8_t> glyph(int index) const;
};

// Parses a PSF1 or PSF2 file. Throws FontError for anything else, or for a file cut short.
PsfFont readPsf(std::span<const std::uint8_t> file);

// The 256 glyphs of code page 437 in code order, each found through the font's Unicode table.
// Throws FontError unless the font is 8 x 16 with a Unicode table that has every code.
GlyphTable codePage437Glyphs(const PsfFont& font);

// C++ source that defines kVgaFont as `glyphs`; `origin` names the font in its heading comment.
std::string fontTableSource(const GlyphTable& glyphs, std::string_view origin);

}  // namespace vellora
