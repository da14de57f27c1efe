/*
 * Checks the icon from its palette-indexed drawing to a PNG on disk. iconPicture fills a Picture,
 * iconImage cuts the icon out of it and scales it, and writePng stores the result. The first test
 * reads the stored file back through libpng and compares it with the palette colours of the same
 * Picture, while the second compares scaled images in memory with that source. The last one covers
 * a path that cannot be written.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "render/picture.h"
#include "render/tools/icon.h"

namespace vellora {
namespace {

struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB
};

Decoded decodePng(const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    throw std::runtime_error(png.message);
  }
  // The format has to be set between the two read calls: PNG_IMAGE_SIZE derives the buffer size
  // from it, and the second call converts to it.
  png.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
    throw std::runtime_error(png.message);
  }
  Decoded out{static_cast<int>(png.width), static_cast<int>(png.height), {}};
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    // Three bytes make one number, red highest: 0x00, 0xAA, 0x00 become 0x00AA00, the form that
    // kPalette is compared in.
    out.pixels.push_back(std::uint32_t{rgb[i]} << 16 | std::uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
  }
  return out;
}

std::string tempPath(const std::string& name) {
  // The process id keeps test processes running side by side from writing the same file.
  return testing::TempDir() + "vellora_" + std::to_string(::getpid()) + "_" + name;
}

TEST(Icon, PngHoldsTheRenderersPixels) {
  auto picture = std::make_unique<Picture>();
  iconPicture(*picture);
  const std::string path = tempPath("icon.png");
  writePng(iconImage(*picture), path);
  const Decoded png = decodePng(path);
  // Removed before the first assertion, since a failing ASSERT leaves the test at once and would
  // leave the file behind.
  std::filesystem::remove(path);

  ASSERT_EQ(png.width, kIconSize);
  ASSERT_EQ(png.height, kIconSize);
  // The drawing stands at the screen's top left.
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      // The two index sums differ in their row length: the icon is kIconSize wide, the picture it
      // was cut from kPictureWidth.
      ASSERT_EQ(png.pixels[static_cast<std::size_t>(y * kIconSize + x)],
                kPalette[(*picture)[static_cast<std::size_t>(y * kPictureWidth + x)]])
          << "x " << x << " y " << y;
    }
  }
  // Felt around the cards, a white card face, and the ace's index in black on it.
  const auto at = [&](int x, int y) { return png.pixels[static_cast<std::size_t>(y * kIconSize + x)]; };
  EXPECT_EQ(at(0, 0), 0x00AA00U);
  EXPECT_EQ(at(kIconSize - 1, kIconSize - 1), 0x00AA00U);
  EXPECT_EQ(at(60, 40), 0xFFFFFFU);
  const int a_left = 8 * kGlyphWidth;  // the 'A' in the ninth column of cells, the third row
  const int a_top = 2 * kGlyphHeight;
  const std::uint8_t* glyph = &kVgaFont[static_cast<std::size_t>('A') * kGlyphHeight];
  for (int y = 0; y < kGlyphHeight; ++y) {
    for (int x = 0; x < kGlyphWidth; ++x) {
      // The highest bit of a font byte is the leftmost pixel, so x = 0 tests bit 7 of an 8-pixel
      // glyph.
      const bool ink = (glyph[y] >> (kGlyphWidth - 1 - x)) & 1;
      EXPECT_EQ(at(a_left + x, a_top + y), ink ? 0x000000U : 0xFFFFFFU) << "x " << x << " y " << y;
    }
  }
}

// The larger icons of the installed program and of the page: the drawing scaled by a whole number,
// and for a launcher's own shape, shrunk to a whole scale whose cards fit the safe zone on felt.
TEST(Icon, SizesScaleTheDrawingByWholeNumbers) {
  auto picture = std::make_unique<Picture>();
  iconPicture(*picture);
  constexpr std::uint32_t kFelt = 0x00AA00;
  struct Case {
    int size;
    IconPurpose purpose;
    int scale;
  };
  for (const Case c : {Case{128, IconPurpose::kAny, 1}, Case{512, IconPurpose::kAny, 4},
                       Case{192, IconPurpose::kMaskable, 1}, Case{512, IconPurpose::kMaskable, 3}}) {
    SCOPED_TRACE(testing::Message() << c.size << (c.purpose == IconPurpose::kAny ? " any" : " maskable"));
    const IconImage icon = iconImage(*picture, c.size, c.purpose);
    ASSERT_EQ(icon.width, c.size);
    ASSERT_EQ(icon.height, c.size);
    ASSERT_EQ(icon.pixels.size(), static_cast<std::size_t>(c.size * c.size));
    // The drawing is centred, so the felt is equally wide on opposite sides.
    const int margin = (c.size - c.scale * kIconSize) / 2;
    const double centre = c.size / 2.0;
    for (int y = 0; y < c.size; ++y) {
      for (int x = 0; x < c.size; ++x) {
        const int dx = x - margin;
        const int dy = y - margin;
        // Settled before any division, because -1 / 3 is 0 in C++ and a margin pixel would
        // otherwise pass for the drawing's first column.
        const bool drawn = dx >= 0 && dy >= 0 && dx < c.scale * kIconSize && dy < c.scale * kIconSize;
        // Integer division maps a block of scale by scale pixels to one source pixel: at scale 3,
        // dx 0 to 2 read column 0 and dx 3 reads column 1.
        const std::uint32_t expected =
            drawn
                ? kPalette[(*picture)[static_cast<std::size_t>(dy / c.scale * kPictureWidth + dx / c.scale)]]
                : kFelt;
        const std::uint32_t shown = icon.pixels[static_cast<std::size_t>(y * c.size + x)];
        ASSERT_EQ(shown, expected) << "x " << x << " y " << y;
        if (c.purpose == IconPurpose::kMaskable && shown != kFelt) {
          // Pixel x covers x to x + 1, so the edge farther from the centre counts. The corner so
          // found must lie within a circle of 0.4 times the size, 204.8 for 512.
          const double far_x = std::max(std::abs(x - centre), std::abs(x + 1 - centre));
          const double far_y = std::max(std::abs(y - centre), std::abs(y + 1 - centre));
          ASSERT_LE(std::hypot(far_x, far_y), 0.4 * c.size) << "outside the safe zone: x " << x << " y " << y;
        }
      }
    }
  }
  for (const auto& [size, purpose] : {std::pair{200, IconPurpose::kAny}, std::pair{0, IconPurpose::kAny},
                                      std::pair{100, IconPurpose::kMaskable}}) {
    EXPECT_THROW(iconImage(*picture, size, purpose), std::invalid_argument) << size;
  }
}

TEST(Icon, WritingWhereNoFileCanBeMadeFails) {
  // The folder is never created, so the file cannot be opened, and the error has to name the path.
  const std::string path = tempPath("missing-folder") + "/icon.png";
  try {
    writePng(IconImage{1, 1, {0xFFFFFF}}, path);
    ADD_FAILURE() << "written";
  } catch (const std::runtime_error& error) {
    EXPECT_THAT(error.what(), testing::HasSubstr(path));
  }
}

}  // namespace
}  // namespace vellora
