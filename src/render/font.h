#pragma once

#include <array>
#include <cstdint>

namespace vellora {

// A character cell's glyph: 8 pixels wide, 16 high.
inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;
inline constexpr int kGlyphCount = 256;

// The glyphs of all 256 code page 437 codes in code order, 16 rows of one byte each, top row first;
// bit 7 of a row is its leftmost pixel.
using GlyphTable = std::array<std::uint8_t, kGlyphCount * kGlyphHeight>;

// The VGA 8 x 16 font. Generated at build time from the system's console font (Debian's
// console-data), so the table is defined in the build tree, not in the sources.
extern const GlyphTable kVgaFont;

}  // namespace vellora
