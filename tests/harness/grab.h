#pragma once

#include <cstdint>
#include <vector>

namespace vellora::harness {

// A screenshot: 0xRRGGBB pixels, row by row from the top left.
struct Grab {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

}  // namespace vellora::harness
