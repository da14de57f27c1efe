#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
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
  png.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
    throw std::runtime_error(png.message);
  }
  Decoded out{static_cast<int>(png.width), static_cast<int>(png.height), {}};
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    out.pixels.push_back(std::uint32_t{rgb[i]} << 16 | std::uint32_t{rgb[i + 1]} << 8 | rgb[i + 2]);
  }
  return out;
}

std::string tempPath(const std::string& name) {
  return testing::TempDir() + "vellora_" + std::to_string(::getpid()) + "_" + name;
}

TEST(Icon, PngHoldsTheRenderersPixels) {
  auto picture = std::make_unique<Picture>();
  iconPicture(*picture);
  const std::string path = tempPath("icon.png");
  writePng(iconImage(*picture), path);
  const Decoded png = decodePng(path);
  std::filesystem::remove(path);

  ASSERT_EQ(png.width, kIconSize);
  ASSERT_EQ(png.height, kIconSize);
  // The drawing stands at the screen's top left.
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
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
      const bool ink = (glyph[y] >> (kGlyphWidth - 1 - x)) & 1;
      EXPECT_EQ(at(a_left + x, a_top + y), ink ? 0x000000U : 0xFFFFFFU) << "x " << x << " y " << y;
    }
  }
}

TEST(Icon, WritingWhereNoFileCanBeMadeFails) {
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
