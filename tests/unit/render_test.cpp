/*
 * Checks how renderPicture turns a ScreenSnapshot into a picture of one colour number per pixel.
 * Most tests build a snapshot, either through a TextScreen or by filling its cells directly,
 * render it, and compare single cells with patterns written out as text. Rows and columns of the
 * screen count from 1, pixels from 0, so the index sums subtract 1. The cursor is part of the
 * snapshot, and one test also calls drawCursor directly to show that a second drawing undoes the
 * first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
#include "render/picture.h"
#include "screen/text_screen.h"

namespace vellora {
namespace {

using Rows = std::vector<std::string>;

// A cell's 8 x 16 pixels, one string per pixel row: '.' for colour 0, else the colour's hex digit.
Rows cellPixels(const Picture& picture, int row, int column) {
  Rows rows;
  for (int y = 0; y < kGlyphHeight; ++y) {
    std::string line;
    for (int x = 0; x < kGlyphWidth; ++x) {
      // The cell at row 12, column 40 starts at pixel row 11 * 16 = 176 and pixel column 39 * 8 =
      // 312.
      const int pixel = picture[static_cast<std::size_t>(((row - 1) * kGlyphHeight + y) * kPictureWidth +
                                                         (column - 1) * kGlyphWidth + x)];
      line += pixel == 0 ? '.' : "0123456789ABCDEF"[pixel & 0x0F];
    }
    rows.push_back(line);
  }
  return rows;
}

// The picture is 300 KiB: kept off the stack.
std::unique_ptr<Picture> render(const ScreenSnapshot& screen) {
  auto picture = std::make_unique<Picture>();
  picture->fill(0xEE);  // anything the renderer leaves undrawn shows up
  renderPicture(screen, *picture);
  return picture;
}

// A screen with one character drawn in a colour at row, column.
ScreenSnapshot oneCharacter(int row, int column, std::uint8_t code, int color) {
  TextScreen screen;
  screen.initScreen();
  screen.setColor(color);
  screen.setCursor(row, column);
  screen.putGlyph(code);
  return ScreenSnapshot::of(screen);
}

TEST(Renderer, DrawsTheVgaGlyphsOfCodePage437) {
  struct Case {
    std::uint8_t code;
    int color;
    Rows pixels;
  };
  const Case cases[] = {
      {'A',
       14,
       {"........", "........", "...E....", "..EEE...", ".EE.EE..", "EE...EE.", "EE...EE.", "EEEEEEE.",
        "EE...EE.", "EE...EE.", "EE...EE.", "EE...EE.", "........", "........", "........", "........"}},
      // A control code's picture: the smiling face.
      {0x01,
       9,
       {"........", "........", ".999999.", "9......9", "9.9..9.9", "9......9", "9......9", "9.9999.9",
        "9..99..9", "9......9", "9......9", ".999999.", "........", "........", "........", "........"}},
      {0x7F,
       3,
       {"........", "........", "........", "........", "...3....", "..333...", ".33.33..", "33...33.",
        "33...33.", "33...33.", "3333333.", "........", "........", "........", "........", "........"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << int{c.code});
    // Row 12, column 40 lies well inside the grid, so this test is about glyph shapes; positions
    // at the edges have a test of their own.
    EXPECT_EQ(cellPixels(*render(oneCharacter(12, 40, c.code, c.color)), 12, 40), c.pixels);
  }
}

TEST(Renderer, DrawsTheLogosShadeBlocks) {
  TextScreen screen;
  screen.initScreen();
  screen.setColor(4);
  screen.printText(titleLogoRow(0), PrintEnding::lineEnd);
  const auto picture = render(ScreenSnapshot::of(screen));
  // The first row of the logo: its letters in the medium shade from column 25, its speed lines in
  // the light shade from column 57.
  ASSERT_EQ(screen.cell(1, 25).code, 0xB1);
  // Checking the codes first tells a changed logo text apart from a wrongly drawn shade.
  ASSERT_EQ(screen.cell(1, 57).code, 0xB0);
  Rows medium;
  Rows light;
  // Both shade patterns repeat after two pixel rows, so half the glyph height in pairs fills the
  // cell.
  for (int y = 0; y < kGlyphHeight / 2; ++y) {
    medium.insert(medium.end(), {".4.4.4.4", "4.4.4.4."});
    light.insert(light.end(), {"...4...4", ".4...4.."});
  }
  EXPECT_EQ(cellPixels(*picture, 1, 25), medium);
  EXPECT_EQ(cellPixels(*picture, 1, 57), light);
}

TEST(Renderer, PlacesEveryCellAtItsPixels) {
  struct Mark {
    int row;
    int column;
    int color;
  };
  // The four corners and one inner cell, each in its own colour, so that swapped rows and columns
  // or a shift by one show up.
  const Mark marks[] = {{1, 1, 1}, {1, 80, 2}, {30, 1, 3}, {30, 80, 4}, {15, 41, 5}};
  ScreenSnapshot screen;
  for (const Mark& mark : marks) {
    // Cells are stored row by row: row 30, column 80 gives 29 * 80 + 79 = 2399, the last one. Code
    // 219 is the full block, which colours its whole cell.
    screen.cells[static_cast<std::size_t>((mark.row - 1) * TextScreen::kColumns + mark.column - 1)] =
        Cell{219, static_cast<std::uint8_t>(mark.color)};
  }
  const auto picture = render(screen);
  for (int y = 0; y < kPictureHeight; ++y) {
    for (int x = 0; x < kPictureWidth; ++x) {
      int expected = 0;
      for (const Mark& mark : marks) {
        // The way back from pixel to cell: y = 479 gives 479 / 16 + 1 = 30, x = 639 gives 639 / 8
        // + 1 = 80.
        if (y / kGlyphHeight + 1 == mark.row && x / kGlyphWidth + 1 == mark.column) {
          expected = mark.color;
        }
      }
      // The marks' surroundings are compared too: a pixel outside them must be 0, so neither a
      // spilled block nor the 0xEE of the fill gets through.
      ASSERT_EQ((*picture)[static_cast<std::size_t>(y * kPictureWidth + x)], expected)
          << "x " << x << " y " << y;
    }
  }
}

TEST(Renderer, EachColourNumberShowsItsColour) {
  for (int color = 0; color < 16; ++color) {
    SCOPED_TRACE(color);
    // Colour 0 has to be written '.' here because cellPixels writes it so.
    const std::string digit(1, color == 0 ? '.' : "0123456789ABCDEF"[color]);
    std::string solid;
    for (int x = 0; x < kGlyphWidth; ++x) {
      solid += digit;
    }
    EXPECT_EQ(cellPixels(*render(oneCharacter(3, 7, 219, color)), 3, 7), Rows(kGlyphHeight, solid));
  }
}

TEST(Renderer, BlankCodesLeaveTheCellBlackInAnyColour) {
  const Rows blank(kGlyphHeight, "........");
  // Code page 437 shows these three codes as blank. Colour 15 makes any pixel drawn by mistake
  // visible.
  for (const std::uint8_t code : {0x00, 0x20, 0xFF}) {
    SCOPED_TRACE(int{code});
    ScreenSnapshot screen;
    screen.cells[0] = Cell{code, 15};
    EXPECT_EQ(cellPixels(*render(screen), 1, 1), blank);
  }
  // A space printed over a coloured character.
  TextScreen screen;
  screen.initScreen();
  screen.setColor(12);
  screen.putGlyph(219);
  // The block was put at the place initScreen leaves the cursor, which this counts on being row 1,
  // column 1; the space must land on the same cell to clear it.
  screen.setCursor(1, 1);
  screen.putGlyph(' ');
  EXPECT_EQ(cellPixels(*render(ScreenSnapshot::of(screen)), 1, 1), blank);
}

// The typing cursor as the line editor shows it: a character typed in `typed_color`, the colour then
// changed to `cursor_color`, and the cursor shown back over the character.
ScreenSnapshot typedWithCursor(std::uint8_t code, int typed_color, int cursor_color, bool insert_mode) {
  TextScreen screen;
  screen.initScreen();
  screen.setCursor(5, 10);
  screen.setColor(typed_color);
  screen.putGlyph(code);
  screen.setColor(cursor_color);
  // Putting the character moved the cursor on, so it is set back for the cursor block to cover
  // that character.
  screen.setCursor(5, 10);
  screen.showCursor(insert_mode);
  return ScreenSnapshot::of(screen);
}

// Each pixel of the block is its old colour XOR the current colour. Typed in 14 with the cursor in
// 1, the letter becomes 14 ^ 1 = 15 (F) and its background 0 ^ 1 = 1. With equal colours the
// letter turns black, 7 ^ 7 = 0, and colour 0 leaves the cell as it was.
TEST(Renderer, CursorExclusiveOrsItsBlockWithTheCurrentColour) {
  struct Case {
    const char* what;
    std::uint8_t code;
    int typed_color;
    int cursor_color;
    bool insert_mode;
    Rows pixels;
  };
  // Overwrite mode covers all 16 pixel rows, insert mode the lower nine, from row 7 counted from
  // 0. In the insert case with colours 2 and 12 the letter therefore stays 2 above that row and
  // becomes 2 ^ 12 = 14 (E) below it.
  const Case cases[] = {
      {"overwrite, same colour: the character inverted",
       'A',
       7,
       7,
       false,
       {"77777777", "77777777", "777.7777", "77...777", "7..7..77", "..777..7", "..777..7", ".......7",
        "..777..7", "..777..7", "..777..7", "..777..7", "77777777", "77777777", "77777777", "77777777"}},
      {"overwrite, another colour",
       'A',
       14,
       1,
       false,
       {"11111111", "11111111", "111F1111", "11FFF111", "1FF1FF11", "FF111FF1", "FF111FF1", "FFFFFFF1",
        "FF111FF1", "FF111FF1", "FF111FF1", "FF111FF1", "11111111", "11111111", "11111111", "11111111"}},
      {"insert, over a space: the lower half block",
       ' ',
       15,
       15,
       true,
       {"........", "........", "........", "........", "........", "........", "........", "FFFFFFFF",
        "FFFFFFFF", "FFFFFFFF", "FFFFFFFF", "FFFFFFFF", "FFFFFFFF", "FFFFFFFF", "FFFFFFFF", "FFFFFFFF"}},
      {"insert, over a character in another colour",
       'A',
       2,
       12,
       true,
       {"........", "........", "...2....", "..222...", ".22.22..", "22...22.", "22...22.", "EEEEEEEC",
        "EECCCEEC", "EECCCEEC", "EECCCEEC", "EECCCEEC", "CCCCCCCC", "CCCCCCCC", "CCCCCCCC", "CCCCCCCC"}},
      {"overwrite in colour 0 changes nothing",
       'A',
       5,
       0,
       false,
       {"........", "........", "...5....", "..555...", ".55.55..", "55...55.", "55...55.", "5555555.",
        "55...55.", "55...55.", "55...55.", "55...55.", "........", "........", "........", "........"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(
        cellPixels(*render(typedWithCursor(c.code, c.typed_color, c.cursor_color, c.insert_mode)), 5, 10),
        c.pixels);
  }
}

TEST(Renderer, DrawingTheCursorAgainRestoresTheCell) {
  for (const bool insert_mode : {false, true}) {
    for (const int typed_color : {1, 7, 14}) {
      // No cursor colour here is 0: such a cursor changes no pixel, and the check that the two
      // pictures differ would fail.
      for (const int cursor_color : {3, 7, 9, 15}) {
        SCOPED_TRACE(testing::Message() << "insert " << insert_mode << ", typed in " << typed_color
                                        << ", cursor in " << cursor_color);
        ScreenSnapshot screen = typedWithCursor('A', typed_color, cursor_color, insert_mode);
        const auto shown = render(screen);
        screen.cursor_shown = false;
        const auto hidden = render(screen);
        ASSERT_NE(*shown, *hidden);
        // XOR with the same colour twice gives the old value back, for example 14 ^ 9 = 7 and 7 ^
        // 9 = 14, so hiding needs no saved copy of the cell.
        drawCursor(*shown, screen.cursor, insert_mode, cursor_color);
        EXPECT_EQ(*shown, *hidden);
      }
    }
  }
}

TEST(Renderer, CursorOnlyInsideTheGrid) {
  struct Case {
    CursorPos at;
    bool drawn;
  };
  // The positions stand just outside each edge. Without a bounds check, column 81 would start at x
  // = 640 and spill into the left edge one pixel row further down, and on row 30 the last of it
  // would run past the end of the picture.
  const Case cases[] = {
      {{1, 81}, false}, {{30, 81}, false}, {{0, 1}, false}, {{31, 1}, false},
      {{1, 0}, false},  {{30, 80}, true},  {{1, 1}, true},
  };
  ScreenSnapshot plain;
  const auto blank = render(plain);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.at.row << ", column " << c.at.column);
    ScreenSnapshot screen;
    screen.cursor = c.at;
    screen.cursor_shown = true;
    const auto picture = render(screen);
    EXPECT_EQ(*picture != *blank, c.drawn);
    if (c.drawn) {
      // The cell is empty, so the block shows the snapshot's own colour, 0 ^ 15 = 15, over its
      // full height.
      EXPECT_EQ(cellPixels(*picture, c.at.row, c.at.column), Rows(kGlyphHeight, "FFFFFFFF"));
    }
  }
}

}  // namespace
}  // namespace vellora
