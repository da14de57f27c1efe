/*
 * Compares two screens cell by cell, then their cursors, and grows one rectangle around everything
 * that differs.
 */
#include "window/screen_changes.h"

#include <algorithm>

namespace vellora::window {

namespace {

// The cell the cursor is drawn over, if it is drawn at all (a cursor past the right edge is not).
std::optional<CursorPos> drawnCursor(const ScreenSnapshot& screen) {
  const CursorPos at = screen.cursor;
  if (!screen.cursor_shown || at.row < 1 || at.row > TextScreen::kRows || at.column < 1 ||
      at.column > TextScreen::kColumns) {
    return std::nullopt;
  }
  return at;
}

void include(std::optional<CellBlock>& block, int row, int column) {
  // The first cell starts a block of one cell; later ones only widen it.
  if (!block) {
    block = CellBlock{row, row, column, column};
    return;
  }
  block->first_row = std::min(block->first_row, row);
  block->last_row = std::max(block->last_row, row);
  block->first_column = std::min(block->first_column, column);
  block->last_column = std::max(block->last_column, column);
}

}  // namespace

std::optional<CellBlock> changedCells(const ScreenSnapshot& before, const ScreenSnapshot& after) {
  std::optional<CellBlock> block;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      if (before.cell(row, column) != after.cell(row, column)) {
        include(block, row, column);
      }
    }
  }
  const std::optional<CursorPos> old_cursor = drawnCursor(before);
  const std::optional<CursorPos> new_cursor = drawnCursor(after);
  // Two cursors that are not drawn count as the same. For a drawn one, only the low four bits of
  // the colour matter.
  const bool same_cursor =
      old_cursor == new_cursor && (!new_cursor || (before.cursor_insert == after.cursor_insert &&
                                                   (before.color & 15) == (after.color & 15)));
  if (!same_cursor) {
    // The old cell must be repainted to remove the cursor, the new one to show it: a move from
    // column 10 to 11 in row 5 adds columns 10 to 11 of that row.
    for (const std::optional<CursorPos>& at : {old_cursor, new_cursor}) {
      if (at) {
        include(block, at->row, at->column);
      }
    }
  }
  return block;
}

}  // namespace vellora::window
