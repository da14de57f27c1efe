#pragma once

#include <optional>

#include "screen/text_screen.h"

namespace vellora::window {

// A block of character cells: rows and columns counted from 1, both ends included.
struct CellBlock {
  int first_row = 1;
  int last_row = TextScreen::kRows;
  int first_column = 1;
  int last_column = TextScreen::kColumns;
  friend bool operator==(const CellBlock&, const CellBlock&) = default;
};

// The smallest block that holds every cell whose picture differs between the two screens: a
// different character or colour, or the typing cursor drawn over it in one and not in the same way
// in the other. Nothing when the pictures are the same. A key's echo is one cell, so that is all a
// window has to paint again.
std::optional<CellBlock> changedCells(const ScreenSnapshot& before, const ScreenSnapshot& after);

}  // namespace vellora::window
