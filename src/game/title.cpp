#include <array>
#include <string>
#include <string_view>

#include "game/game.h"

namespace vellora {

namespace {

// The logo as drawn: '#' is the medium shade (177), '=' the light shade (176). Each row is printed
// one space less indented than the one above, which slants the letters; the speed lines trail off
// to the right.
constexpr int kLogoFirstIndent = 24;
// clang-format off
constexpr std::array<std::string_view, 10> kLogo = {
    "#  # ### #   #    ##  ###   ##  ======= ",
    "#  # #   #   #   #  # #  # #  # =======  ",
    "#  # #   #   #   #  # #  # #  # ",
    "#  # #   #   #   #  # #  # #  #  ",
    "# #  ### #   #   #  # ###  #### ======= ",
    "# #  #   #   #   #  # # #  #  # =======  ",
    "# #  #   #   #   #  # #  # #  # === ",
    "##   #   #   #   #  # #  # #  # ===  ",
    "##   #   #   #   #  # #  # #  # ===== ",
    "#    ### ### ###  ##  #  # #  # =====  ",
};
// clang-format on

void printLine(Console& console, std::string_view text) {
  console.printText(text, PrintEnding::lineEnd);
}

}  // namespace

std::string titleLogoRow(int index) {
  std::string row(static_cast<std::size_t>(kLogoFirstIndent - index), ' ');
  for (const char mark : kLogo[static_cast<std::size_t>(index)]) {
    row += mark == '#' ? '\xB1' : mark == '=' ? '\xB0' : ' ';
  }
  return row;
}

void showTitleScreen(Console& console) {
  console.clearScreen();
  console.setColor(4);
  printLine(console, "");
  for (int index = 0; index < static_cast<int>(kLogo.size()); ++index) {
    printLine(console, titleLogoRow(index));
  }
  printLine(console, "");
  printLine(console, "");
  printLine(console, std::string(26, ' ') + "VELLORA III for DOS");
  printLine(console, "");
  console.setColor(2);
  printLine(console, std::string(19, ' ') + "Version 3.00  (C) Copyright 2026 Vellora Software");
  printLine(console, std::string(24, ' ') + "Created December 2026 by Ansel Pirrow");
  console.setColor(3);
  printLine(console, "");
  printLine(console, std::string(27, ' ') + "Beta Testing provided by");
  printLine(console, std::string(27, ' ') + "Marrowind");
  console.setColor(7);
  printLine(console, "");
}

void showClosingScreen(Console& console) {
  console.clearScreen();
  console.setColor(9);
  console.locate(15, 1);
  console.tabTo(20);
  printLine(console, "YOU HAVE BEEN KICKED OFF THE TABLE");
  console.tabTo(25);
  printLine(console, "THANK YOU FOR PLAYING");
  console.locate(27, 1);
  console.setColor(3);
  console.tabTo(45);
  printLine(console, "VELLORA v3.00");
  console.setColor(4);
  console.tabTo(45);
  printLine(console, "(C) 2026 Vellora Software");
  console.setColor(2);
  console.tabTo(45);
  // The line end on the bottom row of the scrolling region scrolls the whole closing screen up one.
  printLine(console, "Programmed by Ansel Pirrow");
}

}  // namespace vellora
