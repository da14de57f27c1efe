#include "terminal/palette.h"

#include <cstddef>

namespace vellora::terminal {
namespace {

// The game's colour numbers are the PC's (1 blue, 4 red, 6 brown); the terminal's ANSI numbers
// swap blue and red, and cyan and brown (yellow).
constexpr std::array<short, 8> kAnsiColors = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

ColorMode colorModeFor(int colors, bool theme_colors) {
  if (colors >= 256 && !theme_colors) {
    return ColorMode::fixed256;
  }
  if (colors >= 16) {
    return ColorMode::sixteen;
  }
  return colors >= 8 ? ColorMode::eight : ColorMode::none;
}

TerminalColor terminalColor(int game_color, ColorMode mode) {
  const int color = game_color & 15;
  const bool bright = color >= 8;
  switch (mode) {
    case ColorMode::fixed256:
      return TerminalColor{kFixed256Colors[static_cast<std::size_t>(color)], false};
    case ColorMode::sixteen:
      return TerminalColor{
          static_cast<short>(kAnsiColors[static_cast<std::size_t>(color & 7)] + (bright ? 8 : 0)), false};
    case ColorMode::eight:
    case ColorMode::none:
      break;
  }
  return TerminalColor{kAnsiColors[static_cast<std::size_t>(color & 7)], bright};
}

short backgroundColor(ColorMode mode) {
  return mode == ColorMode::fixed256 ? kFixed256Colors[0] : kAnsiColors[0];
}

}  // namespace vellora::terminal
