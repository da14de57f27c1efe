#pragma once

namespace vellora {

// What the user chose on the command line for the front end that opens.
struct FrontEndSettings {
  // The window's picture scale, a whole number; 0 picks the largest that fits the display.
  int scale = 0;
  // --colors=terminal: the terminal theme's own 16 colours instead of the fixed 256-colour ones.
  bool theme_colors = false;
  // --screen-reader: the game is also given as spoken lines (FrontEnd::listener()); the terminal
  // then plays in its line mode, with no full-screen drawing.
  bool screen_reader = false;
};

}  // namespace vellora
