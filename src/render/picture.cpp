#include "render/picture.h"

#include <bit>
#include <cstring>

namespace vellora {

namespace {

constexpr std::uint8_t kFullBlock = 219;       // the cursor in overwrite mode
constexpr std::uint8_t kLowerHalfBlock = 220;  // the cursor in insert mode

// One glyph row of 8 pixels, as the 8 bytes it occupies in the picture: 0xFF where the row's bit is
// set, 0 elsewhere. ANDed with a colour number repeated 8 times it gives the row's pixels at once.
using PixelRow = std::uint64_t;

constexpr std::array<PixelRow, 256> makePixelMasks() {
  std::array<PixelRow, 256> masks{};
  for (int bits = 0; bits < 256; ++bits) {
    PixelRow mask = 0;
    for (int x = 0; x < kGlyphWidth; ++x) {
      if ((bits >> (kGlyphWidth - 1 - x)) & 1) {
        // Pixel x is the picture's byte x of the row, wherever the machine keeps that byte in a word.
        const int byte = std::endian::native == std::endian::little ? x : kGlyphWidth - 1 - x;
        mask |= PixelRow{0xFF} << (8 * byte);
      }
    }
    masks[static_cast<std::size_t>(bits)] = mask;
  }
  return masks;
}

constexpr std::array<PixelRow, 256> kPixelMasks = makePixelMasks();

// A colour number in all 8 bytes. Colour numbers are 4 bits, so nothing outside 0-15 reaches the
// picture.
constexpr PixelRow repeated(int color) {
  return static_cast<PixelRow>(color & 0x0F) * PixelRow{0x0101010101010101};
}

std::uint8_t* cellOrigin(Picture& out, int row, int column) {
  return out.data() + static_cast<std::size_t>((row - 1) * kGlyphHeight * kPictureWidth) +
         static_cast<std::size_t>((column - 1) * kGlyphWidth);
}

const std::uint8_t* glyphRows(std::uint8_t code) {
  return kVgaFont.data() + static_cast<std::size_t>(code) * kGlyphHeight;
}

}  // namespace

void drawCursor(Picture& out, CursorPos at, bool insert_mode, int color) {
  if (at.row < 1 || at.row > TextScreen::kRows || at.column < 1 || at.column > TextScreen::kColumns) {
    return;
  }
  const std::uint8_t* glyph = glyphRows(insert_mode ? kLowerHalfBlock : kFullBlock);
  const PixelRow flip = repeated(color);
  std::uint8_t* pixels = cellOrigin(out, at.row, at.column);
  for (int y = 0; y < kGlyphHeight; ++y, pixels += kPictureWidth) {
    PixelRow row = 0;
    std::memcpy(&row, pixels, sizeof row);
    row ^= kPixelMasks[glyph[y]] & flip;
    std::memcpy(pixels, &row, sizeof row);
  }
}

namespace {

// Row `y` of the picture into the kPictureWidth pixels at `out`.
void drawLine(const ScreenSnapshot& screen, int y, std::uint8_t* out) {
  const int row = y / kGlyphHeight + 1;
  const int glyph_row = y % kGlyphHeight;
  std::uint8_t* pixels = out;
  for (int column = 1; column <= TextScreen::kColumns; ++column, pixels += kGlyphWidth) {
    const Cell cell = screen.cell(row, column);
    const PixelRow drawn = kPixelMasks[glyphRows(cell.code)[glyph_row]] & repeated(cell.color);
    std::memcpy(pixels, &drawn, sizeof drawn);
  }
  const CursorPos at = screen.cursor;
  if (screen.cursor_shown && at.row == row && at.column >= 1 && at.column <= TextScreen::kColumns) {
    const std::uint8_t* glyph = glyphRows(screen.cursor_insert ? kLowerHalfBlock : kFullBlock);
    std::uint8_t* cell = out + static_cast<std::size_t>((at.column - 1) * kGlyphWidth);
    PixelRow line = 0;
    std::memcpy(&line, cell, sizeof line);
    line ^= kPixelMasks[glyph[glyph_row]] & repeated(screen.color);
    std::memcpy(cell, &line, sizeof line);
  }
}

}  // namespace

void renderLine(const ScreenSnapshot& screen, int y, PictureLine& out) {
  drawLine(screen, y, out.data());
}

void renderPicture(const ScreenSnapshot& screen, Picture& out) {
  for (int y = 0; y < kPictureHeight; ++y) {
    drawLine(screen, y, out.data() + static_cast<std::size_t>(y) * kPictureWidth);
  }
}

}  // namespace vellora
