#pragma once

#include <array>
#include <cstdint>

#include "console/text_screen.h"

namespace vellora {

// The reference look: 80 x 30 cells of 8 x 16 pixels, one colour number (0-15) per pixel.
inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;
inline constexpr int kPictureWidth = TextScreen::kColumns * kGlyphWidth;  // 640
inline constexpr int kPictureHeight = TextScreen::kRows * kGlyphHeight;   // 480

// Row by row from the top left.
using Picture = std::array<std::uint8_t, kPictureWidth * kPictureHeight>;

// The 16 colours as 0xRRGGBB.
extern const std::array<std::uint32_t, 16> kPalette;

// Draws the screen as the display shows it: every cell's glyph in its colour on colour 0, and the
// typing cursor, when shown, exclusive-or-ed over its cell.
void renderPicture(const ScreenSnapshot& screen, Picture& out);

}  // namespace vellora
