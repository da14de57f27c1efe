#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/text_screen.h"
#include "render/picture.h"

namespace vellora {

// The program's icon: two playing cards on green felt, drawn by the renderer from cells in the
// game's colours and cut out of its picture as a square.
inline constexpr int kIconSize = 128;

struct IconImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row by row from the top left
};

// The cells of the drawing, at the screen's top left.
ScreenSnapshot iconScreen();
// The drawing as the renderer shows it, its cells then inverted by the cursor's exclusive or into
// white card faces and green felt.
void iconPicture(Picture& out);
// The drawing's kIconSize square at the picture's top left, in the palette's colours.
IconImage iconImage(const Picture& picture);
// Writes an 8-bit RGB PNG. Throws std::runtime_error when it cannot.
void writePng(const IconImage& image, const std::string& path);

}  // namespace vellora
