#pragma once

#include <array>
#include <cstdint>

#include "render/font.h"
#include "screen/palette.h"  // what each colour number of a picture shows
#include "screen/text_screen.h"

namespace vellora {

// The reference look: 80 x 30 cells of 8 x 16 pixels, one colour number (0-15) per pixel.
inline constexpr int kPictureWidth = TextScreen::kColumns * kGlyphWidth;  // 640
inline constexpr int kPictureHeight = TextScreen::kRows * kGlyphHeight;   // 480

// Row by row from the top left.
using Picture = std::array<std::uint8_t, kPictureWidth * kPictureHeight>;
// One row of pixels of a picture, from the left.
using PictureLine = std::array<std::uint8_t, kPictureWidth>;

// Draws the screen as the display shows it: every cell's glyph in its colour on colour 0, and the
// typing cursor, when shown, exclusive-or-ed over its cell. A cursor in column 81 (past the right
// edge) draws nothing. Takes about as long as copying the picture once, so a front end can simply
// redraw everything on each change.
void renderPicture(const ScreenSnapshot& screen, Picture& out);

// Row `y` (0-479) of the picture renderPicture draws, alone: a front end that paints into a surface
// of its own can take the picture a line at a time and keep no picture of its own.
void renderLine(const ScreenSnapshot& screen, int y, PictureLine& out);

// The typing cursor over the cell at `at`: every pixel that the full block (overwrite mode) or the
// lower half block (insert mode) covers has its colour number XOR-ed with `color`. Drawing it a
// second time removes it. Nothing happens outside rows 1-30 and columns 1-80.
void drawCursor(Picture& out, CursorPos at, bool insert_mode, int color);

}  // namespace vellora
