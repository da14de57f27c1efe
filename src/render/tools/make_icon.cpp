// Draws the program's icon with the game's renderer and writes it as a PNG:
//   vellora_make_icon OUTPUT.png [SIZE [any|maskable]]   (SIZE 128 and any by default)
#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "render/tools/icon.h"

int main(int argc, char** argv) {
  const std::string purpose = argc > 3 ? argv[3] : "any";
  if (argc < 2 || argc > 4 || (purpose != "any" && purpose != "maskable")) {
    std::cerr << "usage: vellora_make_icon OUTPUT.png [SIZE [any|maskable]]\n";
    return 2;
  }
  try {
    const int size = argc > 2 ? std::stoi(argv[2]) : vellora::kIconSize;
    auto picture = std::make_unique<vellora::Picture>();
    vellora::iconPicture(*picture);
    vellora::writePng(vellora::iconImage(*picture, size,
                                         purpose == "maskable" ? vellora::IconPurpose::kMaskable
                                                               : vellora::IconPurpose::kAny),
                      argv[1]);
  } catch (const std::exception& error) {
    std::cerr << "vellora_make_icon: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
