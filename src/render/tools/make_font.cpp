// Writes the game's glyph table, a C++ source file, from a PSF console font:
//   vellora_make_font FONT.psf OUTPUT.cpp
// The font must be uncompressed, 8 x 16, and have a Unicode table listing every code page 437
// character; otherwise nothing is written and the exit status is 1.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "render/tools/psf_font.h"

namespace {

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw vellora::FontError("cannot be opened");
  }
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    throw vellora::FontError("cannot be read");
  }
  return bytes;
}

// Through a file beside the output and a rename, so that a failed run leaves no half-written table.
void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::path partial = path;
  partial += ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      std::filesystem::remove(partial);
      throw vellora::FontError("cannot be written");
    }
  }
  std::filesystem::rename(partial, path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: vellora_make_font FONT.psf OUTPUT.cpp\n";
    return 2;
  }
  const std::filesystem::path font_path = argv[1];
  const std::filesystem::path output_path = argv[2];
  std::filesystem::path current = font_path;
  try {
    const vellora::PsfFont font = vellora::readPsf(readFile(font_path));
    const vellora::GlyphTable glyphs = vellora::codePage437Glyphs(font);
    current = output_path;
    writeFile(output_path, vellora::fontTableSource(glyphs, font_path.filename().string()));
  } catch (const std::exception& error) {
    std::cerr << "vellora_make_font: " << current.string() << ": " << error.what() << "\n";
    return 1;
  }
  return 0;
}
