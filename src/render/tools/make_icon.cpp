// Draws the program's icon with the game's renderer and writes it as a PNG:
//   vellora_make_icon OUTPUT.png
#include <exception>
#include <iostream>
#include <memory>

#include "render/tools/icon.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: vellora_make_icon OUTPUT.png\n";
    return 2;
  }
  try {
    auto picture = std::make_unique<vellora::Picture>();
    vellora::iconPicture(*picture);
    vellora::writePng(vellora::iconImage(*picture), argv[1]);
  } catch (const std::exception& error) {
    std::cerr << "vellora_make_icon: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
