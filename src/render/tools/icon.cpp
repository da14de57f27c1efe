#include "render/tools/icon.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

#include "text/cp437.h"

namespace vellora {

namespace {

constexpr int kWhite = 15;
constexpr int kRed = 4;  // the title logo's colour
constexpr int kGreen = 2;

// The drawing, one string per row of cells from the top left, kIconSize pixels square: the glyph
// layer in the characters that code page 437 shows, and beside it the paint layer, which says how
// each glyph is drawn:
//   ' '  the table's green felt: the cell inverted in green;
//   'k'  black on a white card face: the glyph in white, the cell inverted in white;
//   'r'  red on a white card face: the glyph in white ^ red, the cell inverted in white.
// The ace of spades lies over a card face down, whose back is the dark shade in the red of the
// title logo.
constexpr int kDrawingRows = kIconSize / kGlyphHeight;
constexpr int kDrawingColumns = kIconSize / kGlyphWidth;
// clang-format off
constexpr std::array<std::u32string_view, kDrawingRows> kGlyphs = {
    U"                ",
    U"  ▓▓▓▓▓▓▓       ",
    U"  ▓▓▓▓▓ A       ",
    U"  ▓▓▓▓▓ ♠       ",
    U"  ▓▓▓▓▓   ♠     ",
    U"  ▓▓▓▓▓     ♠   ",
    U"            A   ",
    U"                ",
};
constexpr std::array<std::string_view, kDrawingRows> kPaint = {
    "                ",
    "  rrrrrrr       ",
    "  rrrrrkkkkkkk  ",
    "  rrrrrkkkkkkk  ",
    "  rrrrrkkkkkkk  ",
    "  rrrrrkkkkkkk  ",
    "       kkkkkkk  ",
    "                ",
};
// clang-format on

struct Paint {
  int ink = 0;     // the glyph's colour
  int invert = 0;  // the colour the cursor's exclusive or applies to the whole cell; 0 for none
};

Paint paintOf(char mark) {
  switch (mark) {
    case 'k':
      return {kWhite, kWhite};
    case 'r':
      return {kWhite ^ kRed, kWhite};
    default:
      return {0, kGreen};
  }
}

}  // namespace

ScreenSnapshot iconScreen() {
  ScreenSnapshot screen;
  for (int row = 0; row < kDrawingRows; ++row) {
    for (int column = 0; column < kDrawingColumns; ++column) {
      const auto code =
          unicodeToCp437(kGlyphs[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]);
      if (!code) {
        throw std::logic_error("the icon's drawing has a character outside code page 437");
      }
      const Paint paint = paintOf(kPaint[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]);
      screen.cells[static_cast<std::size_t>(row * TextScreen::kColumns + column)] =
          Cell{*code, static_cast<std::uint8_t>(paint.ink)};
    }
  }
  return screen;
}

void iconPicture(Picture& out) {
  renderPicture(iconScreen(), out);
  for (int row = 0; row < kDrawingRows; ++row) {
    for (int column = 0; column < kDrawingColumns; ++column) {
      const Paint paint = paintOf(kPaint[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]);
      if (paint.invert != 0) {
        drawCursor(out, CursorPos{row + 1, column + 1}, false, paint.invert);
      }
    }
  }
}

IconImage iconImage(const Picture& picture, int size, IconPurpose purpose) {
  const auto drawing = [&](int x, int y) { return picture[static_cast<std::size_t>(y * kPictureWidth + x)]; };
  int scale = 0;
  if (purpose == IconPurpose::kAny) {
    scale = size > 0 && size % kIconSize == 0 ? size / kIconSize : 0;
  } else {
    // The pixel corner of the cards farthest from the drawing's centre, in drawing pixels.
    double reach = 0;
    for (int y = 0; y < kIconSize; ++y) {
      for (int x = 0; x < kIconSize; ++x) {
        if (drawing(x, y) != kGreen) {
          const double dx = std::max(std::abs(x - kIconSize / 2.0), std::abs(x + 1 - kIconSize / 2.0));
          const double dy = std::max(std::abs(y - kIconSize / 2.0), std::abs(y + 1 - kIconSize / 2.0));
          reach = std::max(reach, std::hypot(dx, dy));
        }
      }
    }
    scale = reach > 0 ? std::min(size / kIconSize, static_cast<int>(0.4 * size / reach)) : size / kIconSize;
  }
  if (scale < 1) {
    throw std::invalid_argument("no icon of " + std::to_string(size) + " pixels can show the drawing");
  }
  const int margin = (size - scale * kIconSize) / 2;
  IconImage image{size, size,
                  std::vector<std::uint32_t>(static_cast<std::size_t>(size * size), kPalette[kGreen])};
  for (int y = 0; y < scale * kIconSize; ++y) {
    for (int x = 0; x < scale * kIconSize; ++x) {
      image.pixels[static_cast<std::size_t>((margin + y) * size + margin + x)] =
          kPalette[drawing(x / scale, y / scale)];
    }
  }
  return image;
}

void writePng(const IconImage& image, const std::string& path) {
  std::vector<png_byte> rgb;
  rgb.reserve(image.pixels.size() * 3);
  for (const std::uint32_t pixel : image.pixels) {
    rgb.push_back(static_cast<png_byte>(pixel >> 16));
    rgb.push_back(static_cast<png_byte>(pixel >> 8));
    rgb.push_back(static_cast<png_byte>(pixel));
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  if (!png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr)) {
    const std::string message = png.message;
    png_image_free(&png);
    throw std::runtime_error(path + ": " + message);
  }
}

}  // namespace vellora
