#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/picture.h"
#include "screen/text_screen.h"

namespace vellora {

// The program's icon: two playing cards on green felt, drawn by the renderer from cells in the
// game's colours and cut out of its picture as a square of kIconSize pixels. Larger icons show that
// square scaled up by a whole number, so that every picture pixel stays a sharp square.
inline constexpr int kIconSize = 128;

enum class IconPurpose {
  // The drawing fills the icon.
  kAny,
  // For launchers that cut the icon to a shape of their own: everything but the felt lies inside
  // the safe zone, the circle of 40 % of the icon's size in radius around its centre, and the felt
  // reaches every edge.
  kMaskable,
};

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
// The drawing's kIconSize square at the picture's top left, in the palette's colours, as a `size`
// square. kAny takes a whole multiple of kIconSize; kMaskable takes the largest whole scale that keeps
// the cards in the safe zone, centred on felt. Throws std::invalid_argument for a size it cannot make.
IconImage iconImage(const Picture& picture, int size = kIconSize, IconPurpose purpose = IconPurpose::kAny);
// Writes an 8-bit RGB PNG. Throws std::runtime_error when it cannot.
void writePng(const IconImage& image, const std::string& path);

}  // namespace vellora
