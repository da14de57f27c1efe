#pragma once

#include <array>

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

// The 256-colour indexes of the game's colours 0-15, each the index of the xterm palette nearest to
// the PC's colour (off by at most 10/255 in a channel).
inline constexpr std::array<short, 16> kFixed256Colors = {16,  19, 34, 37, 124, 127, 130, 248,
                                                          240, 63, 83, 87, 203, 207, 227, 231};

}  // namespace vellora::terminal
