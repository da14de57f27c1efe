/*
 * Checks changedCells in two independent ways. Each case edits a blank screen into a `before`
 * state, then a copy of that into `after`, and the block returned must equal the expected one.
 * Both screens are then drawn with renderPicture, and a pixel that differs outside the block fails
 * the case. The pixel check catches a block that is too small even where the expected value is
 * wrong; one that is too large shows only in the comparison.
 */
#include "window/screen_changes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "render/picture.h"

namespace vellora::window {
namespace {

// Colour 7 is also the default of put, so putting a character without a colour changes the cell's
// code alone.
ScreenSnapshot blankScreen() {
  ScreenSnapshot screen;
  screen.cells.fill(Cell{' ', 7});
  return screen;
}

// Rows and columns count from 1: with 80 columns, row 2, column 6 is index 85. The range is not
// checked, so column 81 would land in the first cell of the next row.
void put(ScreenSnapshot& screen, int row, int column, std::uint8_t code, std::uint8_t color = 7) {
  screen.cells[static_cast<std::size_t>((row - 1) * TextScreen::kColumns + column - 1)] = Cell{code, color};
}

void cursorAt(ScreenSnapshot& screen, int row, int column) {
  screen.cursor_shown = true;
  screen.cursor = {row, column};
}

// Every pixel in which the two screens' pictures differ lies in `block`.
::testing::AssertionResult coversEveryChangedPixel(const ScreenSnapshot& before, const ScreenSnapshot& after,
                                                   const std::optional<CellBlock>& block) {
  auto old_picture = std::make_unique<Picture>();
  auto new_picture = std::make_unique<Picture>();
  renderPicture(before, *old_picture);
  renderPicture(after, *new_picture);
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * kPictureWidth + x);
      // From pixel back to cell, counted from 1: with glyphs 8 wide and 16 high, pixel 80,16 is in
      // row 2, column 11.
      const int row = y / kGlyphHeight + 1;
      const int column = x / kGlyphWidth + 1;
      // Without a block no pixel is inside, so std::nullopt demands two identical pictures.
      const bool inside = block && row >= block->first_row && row <= block->last_row &&
                          column >= block->first_column && column <= block->last_column;
      if ((*old_picture)[i] != (*new_picture)[i] && !inside) {
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << " changed outside the block";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(ChangedCells, TheSmallestBlockThatHoldsEveryChangedCell) {
  struct Case {
    const char* what;
    std::function<void(ScreenSnapshot&)> before;
    std::function<void(ScreenSnapshot&)> after;
    std::optional<CellBlock> expected;
  };
  const auto nothing = [](ScreenSnapshot&) {};
  // A CellBlock lists its rows first, then its columns: {3, 12, 4, 70} is rows 3 to 12, columns 4
  // to 70.
  const Case cases[] = {
      {"the same screen under a new revision", nothing, [](ScreenSnapshot& s) { s.revision = 9; },
       std::nullopt},
      {"a key's echo", nothing, [](ScreenSnapshot& s) { put(s, 2, 6, '2'); }, CellBlock{2, 2, 6, 6}},
      {"a new colour alone", [](ScreenSnapshot& s) { put(s, 1, 1, 'A', 7); },
       [](ScreenSnapshot& s) { put(s, 1, 1, 'A', 14); }, CellBlock{1, 1, 1, 1}},
      {"two corners", nothing,
       [](ScreenSnapshot& s) {
         put(s, 3, 70, 'x');
         put(s, 12, 4, 'y');
       },
       CellBlock{3, 12, 4, 70}},
      {"the last cell", nothing, [](ScreenSnapshot& s) { put(s, 30, 80, '*'); }, CellBlock{30, 30, 80, 80}},
      {"a cursor shown", nothing, [](ScreenSnapshot& s) { cursorAt(s, 5, 10); }, CellBlock{5, 5, 10, 10}},
      {"a cursor that moves on", [](ScreenSnapshot& s) { cursorAt(s, 5, 10); },
       [](ScreenSnapshot& s) {
         // Column 10 loses the cursor and gains the character, column 11 gains the cursor, so the
         // block must hold both.
         put(s, 5, 10, '7');
         cursorAt(s, 5, 11);
       },
       CellBlock{5, 5, 10, 11}},
      {"a cursor into insert mode", [](ScreenSnapshot& s) { cursorAt(s, 8, 3); },
       [](ScreenSnapshot& s) {
         cursorAt(s, 8, 3);
         s.cursor_insert = true;
       },
       CellBlock{8, 8, 3, 3}},
      {"a cursor in a new colour", [](ScreenSnapshot& s) { cursorAt(s, 8, 3); },
       [](ScreenSnapshot& s) {
         cursorAt(s, 8, 3);
         s.color = 12;
       },
       CellBlock{8, 8, 3, 3}},
      {"a cursor past the right edge, which is not drawn", nothing,
       [](ScreenSnapshot& s) { cursorAt(s, 4, 81); }, std::nullopt},
      {"a hidden cursor that moves",
       [](ScreenSnapshot& s) {
         // Set directly, because cursorAt would also show the cursor.
         s.cursor = {2, 2};
       },
       [](ScreenSnapshot& s) {
         s.cursor = {9, 9};
       },
       std::nullopt},
      {"the same cursor", [](ScreenSnapshot& s) { cursorAt(s, 6, 6); },
       [](ScreenSnapshot& s) { cursorAt(s, 6, 6); }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenSnapshot before = blankScreen();
    c.before(before);
    ScreenSnapshot after = before;
    c.after(after);
    const std::optional<CellBlock> block = changedCells(before, after);
    EXPECT_EQ(block, c.expected);
    EXPECT_TRUE(coversEveryChangedPixel(before, after, block));
  }
}

}  // namespace
}  // namespace vellora::window
