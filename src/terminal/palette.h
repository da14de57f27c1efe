#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "screen/palette.h"

namespace vellora::terminal {

// How the game's 16 colours reach the terminal.
enum class ColorMode {
  none,      // no colours: the bright half is drawn bold
  eight,     // the terminal's 8 colours, the bright half drawn bold (the Linux console's way)
  sixteen,   // the terminal's 16 colours, which its theme may have remapped
  fixed256,  // the fixed 256-colour indexes nearest to the game's palette, which themes leave alone
};

// The mode for a terminal with `colors` colours (0 without colour support); `theme_colors` keeps the
// terminal theme's own 16 colours even where 256 are there.
ColorMode colorModeFor(int colors, bool theme_colors);

// One of the game's colours 0-15 as the terminal shows it: a colour number of the terminal (its
// ANSI numbering, or a 256-colour index) and whether it is drawn bold to be the bright one.
struct TerminalColor {
  short number = 0;
  bool bold = false;
  friend bool operator==(const TerminalColor&, const TerminalColor&) = default;
};
TerminalColor terminalColor(int game_color, ColorMode mode);

// The background of every cell: a true black in fixed256 (index 16, whatever the theme's black
// is), the terminal's black otherwise.
short backgroundColor(ColorMode mode);

// A colour of xterm's fixed 256-colour palette (16-255, which themes leave alone), as 0xRRGGBB: a
// 6 x 6 x 6 cube from 16, then 24 greys from 232.
constexpr std::uint32_t xtermColor(int index) {
  if (index >= 232) {
    const auto grey = static_cast<std::uint32_t>(8 + 10 * (index - 232));
    return grey << 16 | grey << 8 | grey;
  }
  constexpr std::uint32_t kLevels[6] = {0, 95, 135, 175, 215, 255};
  const int cube = index - 16;
  return kLevels[cube / 36] << 16 | kLevels[cube / 6 % 6] << 8 | kLevels[cube % 6];
}

// The largest difference in one channel between two 0xRRGGBB colours.
constexpr int channelDistance(std::uint32_t a, std::uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int difference = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    worst = std::max(worst, difference < 0 ? -difference : difference);
  }
  return worst;
}

// The 256-colour indexes of the game's colours 0-15: for each colour of the palette, the index of
// xterm's fixed palette nearest to it (the lowest of equals), off by at most 10/255 in a channel.
inline constexpr std::array<short, 16> kFixed256Colors = [] {
  std::array<short, 16> indexes{};
  for (std::size_t color = 0; color < indexes.size(); ++color) {
    int best = 16;
    for (int index = 17; index < 256; ++index) {
      if (channelDistance(xtermColor(index), kPalette[color]) <
          channelDistance(xtermColor(best), kPalette[color])) {
        best = index;
      }
    }
    indexes[color] = static_cast<short>(best);
  }
  return indexes;
}();

}  // namespace vellora::terminal
