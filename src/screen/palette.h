#pragma once

#include <array>
#include <cstdint>

namespace vellora {

// The screen's colour numbers 0-15 as the PC's colour display shows them, as 0xRRGGBB: the low
// eight at two thirds of full strength (brown with its green at a third), the high eight with a
// third added to every channel. Every front end's colours come from here: the window's and the
// page's pixels, and the terminal's nearest fixed colours.
inline constexpr std::array<std::uint32_t, 16> kPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

}  // namespace vellora
