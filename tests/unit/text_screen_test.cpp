/*
 * Pins down how a character screen of 30 rows and 80 columns places text, moves its cursor,
 * scrolls and reports errors. A fixture hands each of its tests a freshly initialised screen; the
 * tests drive it through calls such as printText, putChar and tabTo, then read back cells, row
 * text, cursor, colour or revision. Many are tables of cases run in a loop, with SCOPED_TRACE
 * naming the failing entry. Two facts shape most expected values: the cursor may rest in column 81
 * after a full row, and scrolling moves rows 1 to 29 while row 30 stays.
 */
#include "screen/text_screen.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "core/run_error.h"

namespace vellora {
namespace {

// Owns the screen under test. GoogleTest builds a new fixture object for each test, so nothing
// drawn in one test reaches another, but the cases of a table inside one test share the screen
// unless the loop resets it.
class TextScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { screen.initScreen(); }

  // Gives every row its own letter ('A' for row 1 ... '^' for row 30) across all 80 columns.
  void fillRows() {
    // Filling row 30 does not scroll: its 80th glyph leaves the cursor in column 81, and no
    // further glyph follows. The setCursor call at the top of each round takes the cursor out of
    // column 81 before the next row is drawn. Afterwards the cursor is left at row 30, column 81.
    for (int row = 1; row <= TextScreen::kRows; ++row) {
      screen.setCursor(row, 1);
      for (int column = 1; column <= TextScreen::kColumns; ++column) {
        screen.putGlyph(static_cast<std::uint8_t>('A' + row - 1));
      }
    }
  }
  // Reads column 1 only, which is enough after fillRows because a whole row holds one letter. If
  // row 5 then reads 'F', the content of row 6 has moved up by one.
  char rowLetter(int row) const { return static_cast<char>(screen.cell(row, 1).code); }

  TextScreen screen;
};

TEST_F(TextScreenTest, InitScreenBlanksEverythingAndResets) {
  screen.setColor(4);
  fillRows();
  // The argument selects the cursor's insert mode, not whether it is visible; the cursor is shown
  // here, so the later EXPECT_FALSE proves that initScreen removed it.
  screen.showCursor(false);
  screen.initScreen();
  // Rows are joined by line breaks with none after the last, so 30 blank rows give 29 of them.
  EXPECT_EQ(screen.toString(), std::string(TextScreen::kRows - 1, '\n'));
  EXPECT_EQ(screen.cell(30, 80), Cell{});
  EXPECT_EQ(screen.color(), 15);
  EXPECT_EQ(screen.getCursor(), (CursorPos{1, 1}));
  EXPECT_FALSE(screen.cursorShown());
  EXPECT_TRUE(screen.used());
}

// Stands outside the fixture because SetUp would already have called initScreen before the first
// check.
TEST(TextScreenFresh, UnusedUntilTouched) {
  TextScreen screen;
  EXPECT_FALSE(screen.used());
  screen.setCursor(3, 3);
  EXPECT_TRUE(screen.used());
}

// Where an item lands and where it leaves the cursor: the fit check, wrapping at column 81, the
// three endings and the zone advance.
TEST_F(TextScreenTest, PrintTextPlacesItemsAndEndings) {
  struct Case {
    const char* name;
    CursorPos start;
    std::string text;
    PrintEnding ending;
    // Given in coordinates after any scrolling. For 85 codes from row 29, 80 fill that row, the
    // wrap scrolls them to row 28, and the last 5 land on row 29, leaving the cursor in column 6.
    CursorPos first;  // where the first code lands (unused for an empty item)
    CursorPos after;
  };
  // An item fits when start column plus length is at most 81: 75 + 6 = 81 stays, 77 + 6 = 83 moves
  // to the next row first. An item longer than 80 codes also starts a new row unless it is already
  // in column 1. Zones start at columns 1, 15, 29, 43 and 57; from 57 onwards, nextZone ends the
  // line instead. A line end from column 81 advances one row, not two.
  const Case cases[] = {
      {"80 codes, lineEnd: one advance", {5, 1}, std::string(80, 'x'), PrintEnding::lineEnd, {5, 1}, {6, 1}},
      {"80 codes, stay: cursor past the edge",
       {5, 1},
       std::string(80, 'x'),
       PrintEnding::stay,
       {5, 1},
       {5, 81}},
      {"6 codes from 77 move to the next row", {5, 77}, "abcdef", PrintEnding::stay, {6, 1}, {6, 7}},
      {"6 codes from 75 just fit", {5, 75}, "abcdef", PrintEnding::stay, {5, 75}, {5, 81}},
      {"100 codes from column 1 wrap", {5, 1}, std::string(100, 'x'), PrintEnding::stay, {5, 1}, {6, 21}},
      {"81 codes from column 1 wrap by one", {5, 1}, std::string(81, 'x'), PrintEnding::stay, {5, 1}, {6, 2}},
      {"1 code from column 81 goes to the next row", {5, 81}, "a", PrintEnding::stay, {6, 1}, {6, 2}},
      {"empty item at column 81 stays", {5, 81}, "", PrintEnding::stay, {}, {5, 81}},
      {"empty item at column 81, lineEnd: one advance", {5, 81}, "", PrintEnding::lineEnd, {}, {6, 1}},
      {"long item from the middle starts a new row",
       {5, 40},
       std::string(90, 'x'),
       PrintEnding::stay,
       {6, 1},
       {7, 11}},
      {"wrap on row 29 scrolls", {29, 1}, std::string(85, 'x'), PrintEnding::stay, {28, 1}, {29, 6}},
      {"wrap on row 30 scrolls rows 1-29",
       {30, 1},
       std::string(81, 'x'),
       PrintEnding::stay,
       {30, 1},
       {29, 2}},
      {"zone from column 1", {5, 1}, " 5 ", PrintEnding::nextZone, {5, 1}, {5, 15}},
      {"zone from column 15", {5, 15}, " 5 ", PrintEnding::nextZone, {5, 15}, {5, 29}},
      {"zone from column 43 reaches 57", {5, 43}, " 5 ", PrintEnding::nextZone, {5, 43}, {5, 57}},
      {"zone from column 57 ends the line", {5, 57}, " 5 ", PrintEnding::nextZone, {5, 57}, {6, 1}},
      {"zone at a zone start moves a whole zone", {5, 1}, "", PrintEnding::nextZone, {}, {5, 15}},
      {"zone from 56 pads one space to 57",
       {5, 42},
       std::string(14, 'x'),
       PrintEnding::nextZone,
       {5, 42},
       {5, 57}},
      {"zone from column 81 ends the line",
       {5, 67},
       std::string(14, 'x'),
       PrintEnding::nextZone,
       {5, 67},
       {6, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the cells left by the previous case, since the blank-neighbour check below relies on
    // an empty screen.
    screen.initScreen();
    screen.setCursor(c.start.row, c.start.column);
    screen.printText(c.text, c.ending);
    EXPECT_EQ(screen.getCursor(), c.after);
    if (!c.text.empty()) {
      EXPECT_EQ(screen.cell(c.first.row, c.first.column).code, static_cast<std::uint8_t>(c.text.front()));
      // The cell to the left must still be blank, which catches an item that began too early.
      // Column 1 has no left neighbour, so it is skipped.
      if (c.first.column > 1) {
        EXPECT_EQ(screen.cell(c.first.row, c.first.column - 1), Cell{});
      }
    }
  }
}

TEST_F(TextScreenTest, FiveCardValuesStandInTheirZones) {
  for (int i = 0; i < 4; ++i) {
    screen.printText(" 5 ", PrintEnding::nextZone);
  }
  screen.printText(" 10 ", PrintEnding::lineEnd);
  // Each " 5 " takes 3 columns and is padded with 11 spaces to fill a zone of 14. Four zones make
  // 56 columns, so " 10 " occupies columns 57 to 60.
  EXPECT_EQ(screen.rowText(1).substr(0, 60), std::string(" 5 ") + std::string(11, ' ') + " 5 " +
                                                 std::string(11, ' ') + " 5 " + std::string(11, ' ') + " 5 " +
                                                 std::string(11, ' ') + " 10 ");
  EXPECT_EQ(screen.getCursor(), (CursorPos{2, 1}));
}

TEST_F(TextScreenTest, NewLineFromTheBottomScrollsRowsOneTo29Only) {
  for (const int start_row : {29, 30}) {
    SCOPED_TRACE(start_row);
    // Refilled on each pass because the previous newLine shifted the letters.
    fillRows();
    screen.setCursor(start_row, 40);
    screen.newLine();
    EXPECT_EQ(screen.getCursor(), (CursorPos{29, 1}));
    for (int row = 1; row <= 28; ++row) {
      // 'A' + row is the letter fillRows gave to row + 1, so each row must now hold its lower
      // neighbour's content; row 28, for example, holds what was on row 29.
      EXPECT_EQ(rowLetter(row), 'A' + row) << "row " << row;
    }
    EXPECT_EQ(screen.rowText(29), std::string(80, ' '));
    EXPECT_EQ(rowLetter(30), 'A' + 29);
  }
}

TEST_F(TextScreenTest, NewLineLeavesTheRestOfTheRow) {
  fillRows();
  screen.setCursor(3, 10);
  screen.newLine();
  EXPECT_EQ(screen.getCursor(), (CursorPos{4, 1}));
  EXPECT_EQ(screen.rowText(3), std::string(80, 'C'));
}

// The items are drawn on rows 27, 28 and 29. Only the line end after THREE scrolls, which lifts
// them to rows 26, 27 and 28 and leaves row 29 blank for the cursor.
TEST_F(TextScreenTest, ThreeLinesFromRow27ScrollOnce) {
  screen.locate(27, 1);
  for (const char* item : {"ONE", "TWO", "THREE"}) {
    screen.printText(item, PrintEnding::lineEnd);
  }
  EXPECT_EQ(screen.rowText(26).substr(0, 3), "ONE");
  EXPECT_EQ(screen.rowText(27).substr(0, 3), "TWO");
  EXPECT_EQ(screen.rowText(28).substr(0, 5), "THREE");
  EXPECT_EQ(screen.rowText(29), std::string(80, ' '));
  EXPECT_EQ(screen.getCursor(), (CursorPos{29, 1}));
}

// The game's own rule at the right edge: the cursor stands in column 81 and only the next character
// or line end moves it on.
TEST_F(TextScreenTest, ColumnEightyOneRule) {
  struct Case {
    int row;
    int steps;  // glyphs drawn from column 80
    CursorPos after;
    CursorPos last;  // where the last glyph landed
  };
  const Case cases[] = {
      {5, 1, {5, 81}, {5, 80}},    {5, 2, {6, 2}, {6, 1}},    {29, 1, {29, 81}, {29, 80}},
      {29, 2, {29, 2}, {29, 1}},  // scrolled: the glyph from column 80 is now on row 28
      {30, 1, {30, 81}, {30, 80}}, {30, 2, {29, 2}, {29, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " steps " << c.steps);
    screen.initScreen();
    screen.setCursor(c.row, 80);
    for (int i = 0; i < c.steps; ++i) {
      screen.putGlyph(static_cast<std::uint8_t>('a' + i));
    }
    EXPECT_EQ(screen.getCursor(), c.after);
    // The glyphs are 'a', 'b' and so on, so the last one is 'a' + steps - 1: 'a' after one step,
    // 'b' after two.
    EXPECT_EQ(screen.cell(c.last.row, c.last.column).code, 'a' + c.steps - 1);
  }
  // Follows the first glyph through the scroll: 'a' is drawn at row 29, column 80, then 'b' forces
  // the wrap that carries it up to row 28.
  screen.initScreen();
  screen.setCursor(29, 80);
  screen.putGlyph('a');
  screen.putGlyph('b');
  EXPECT_EQ(screen.cell(28, 80).code, 'a');
}

TEST_F(TextScreenTest, ControlCodesMoveTheCursor) {
  struct Case {
    std::uint8_t code;
    CursorPos start;
    CursorPos after;
  };
  // Code 9 goes to the next stop at 9, 17 and so on up to 81; from 81 it wraps first and ends in
  // column 9 of the next row. Codes 28 and 29 move right and left across row edges, but do not
  // scroll at row 29 or cross between rows 29 and 30. Codes 30 and 31 move up and down, keep the
  // column, and also stop at those limits.
  const Case cases[] = {
      {7, {5, 5}, {5, 5}},     {9, {5, 1}, {5, 9}},     {9, {5, 9}, {5, 17}},     {9, {5, 73}, {5, 81}},
      {9, {5, 80}, {5, 81}},   {9, {5, 81}, {6, 9}},    {10, {5, 40}, {6, 1}},    {13, {5, 40}, {6, 1}},
      {10, {30, 5}, {29, 1}},  {11, {17, 40}, {1, 1}},  {28, {5, 5}, {5, 6}},     {28, {5, 80}, {6, 1}},
      {28, {5, 81}, {6, 1}},   {28, {28, 80}, {29, 1}}, {28, {29, 80}, {29, 80}}, {28, {30, 80}, {30, 80}},
      {29, {5, 5}, {5, 4}},    {29, {5, 81}, {5, 80}},  {29, {2, 1}, {1, 80}},    {29, {1, 1}, {1, 1}},
      {29, {29, 1}, {28, 80}}, {29, {30, 1}, {30, 1}},  {30, {2, 5}, {1, 5}},     {30, {1, 5}, {1, 5}},
      {30, {29, 5}, {28, 5}},  {30, {30, 5}, {30, 5}},  {31, {28, 5}, {29, 5}},   {31, {29, 5}, {29, 5}},
      {31, {30, 5}, {30, 5}},  {31, {1, 81}, {2, 81}},
  };
  for (const Case& c : cases) {
    // Braces turn the code into an int so the trace prints a number rather than a raw control
    // character.
    SCOPED_TRACE(testing::Message() << "code " << int{c.code} << " from " << c.start.row << ","
                                    << c.start.column);
    screen.initScreen();
    screen.setCursor(c.start.row, c.start.column);
    screen.putChar(c.code);
    EXPECT_EQ(screen.getCursor(), c.after);
  }
}

TEST_F(TextScreenTest, CursorMovesNeverScrollOrDraw) {
  fillRows();
  for (const std::uint8_t code : {28, 29, 30, 31, 11}) {
    // Row 29, column 80 is the spot where drawing two glyphs would scroll, so a move handled as
    // output would disturb the letters checked below.
    screen.setCursor(29, 80);
    screen.putChar(code);
  }
  EXPECT_EQ(rowLetter(1), 'A');
  EXPECT_EQ(screen.rowText(29), std::string(80, 'A' + 28));
}

TEST_F(TextScreenTest, BellCallsTheHandlerAndDrawsNothing) {
  int bells = 0;
  // The handler refers to a local variable, so no bell may be sent once this test body has ended.
  screen.setBellHandler([&bells] { ++bells; });
  screen.setCursor(4, 4);
  screen.printText("\a\a", PrintEnding::stay);
  EXPECT_EQ(bells, 2);
  EXPECT_EQ(screen.getCursor(), (CursorPos{4, 4}));
  EXPECT_EQ(screen.cell(4, 4), Cell{});
}

TEST_F(TextScreenTest, OtherCodesAreDrawnAsGlyphs) {
  // Includes 8 and 27, which putChar draws like other glyphs rather than treating them as
  // backspace or escape.
  for (const std::uint8_t code : {0, 1, 6, 8, 14, 27, 65, 127, 128, 176, 255}) {
    SCOPED_TRACE(int{code});
    screen.setCursor(2, 2);
    screen.putChar(code);
    EXPECT_EQ(screen.cell(2, 2).code, code);
    EXPECT_EQ(screen.getCursor(), (CursorPos{2, 3}));
  }
  // putGlyph draws even the control codes.
  for (const std::uint8_t code : {7, 9, 10, 11, 12, 13, 28, 29, 30, 31}) {
    SCOPED_TRACE(int{code});
    screen.setCursor(3, 2);
    screen.putGlyph(code);
    EXPECT_EQ(screen.cell(3, 2).code, code);
    EXPECT_EQ(screen.getCursor(), (CursorPos{3, 3}));
  }
}

// From column 3 the next stop is 9, so columns 3 to 8 become spaces while 'i' in column 9
// survives. The written spaces carry colour 0, not the current colour 4.
TEST_F(TextScreenTest, TabSpacesPadToTheNextStopAndOverwrite) {
  screen.setColor(4);
  screen.printText("abcdefghij", PrintEnding::stay);
  screen.setCursor(1, 3);
  screen.putChar(9);
  EXPECT_EQ(screen.rowText(1).substr(0, 10), "ab      ij");
  EXPECT_EQ(screen.cell(1, 5).color, 0);
  EXPECT_EQ(screen.cell(1, 9).color, 4);
}

TEST_F(TextScreenTest, TabToAimsAtAColumn) {
  struct Case {
    int start_column;
    int target;
    CursorPos after;
  };
  // Targets below 1 count as 1, and larger ones wrap by (target - 1) % 80 + 1, so 100 becomes 20
  // and 81 becomes 1. If the cursor is already past the resulting column, it moves to that column
  // on the next row; if it is exactly there, it stays. INT_MIN guards against subtracting 1 before
  // the lower limit is applied, which would overflow.
  const Case cases[] = {
      {1, 45, {5, 45}},  {50, 45, {6, 45}}, {1, 20, {5, 20}},     {30, 20, {6, 20}},
      {20, 20, {5, 20}}, {5, 1, {6, 1}},    {1, 1, {5, 1}},       {1, 0, {5, 1}},
      {1, -5, {5, 1}},   {1, 100, {5, 20}}, {1, 80, {5, 80}},     {1, 81, {5, 1}},
      {81, 80, {6, 80}}, {81, 81, {6, 1}},  {1, INT_MIN, {5, 1}}, {1, INT_MAX, {5, (INT_MAX - 1) % 80 + 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tabTo " << c.target << " from " << c.start_column);
    screen.initScreen();
    screen.setCursor(5, c.start_column);
    screen.tabTo(c.target);
    EXPECT_EQ(screen.getCursor(), c.after);
  }
}

TEST_F(TextScreenTest, TabToThenTextAndOverwrite) {
  screen.setColor(2);
  screen.printText(std::string(50, '#'), PrintEnding::stay);
  screen.setCursor(1, 1);
  screen.tabTo(45);
  screen.printText(std::string(32, 'T'), PrintEnding::stay);
  // tabTo blanks columns 1 to 44 on its way, wiping the old '#' marks. The 32 letters then cover
  // columns 45 to 76, including the '#' marks left in 45 to 50.
  EXPECT_EQ(screen.rowText(1), std::string(44, ' ') + std::string(32, 'T') + std::string(4, ' '));
  EXPECT_EQ(screen.cell(1, 10).color, 0);
  EXPECT_EQ(screen.cell(1, 45).color, 2);
}

TEST_F(TextScreenTest, ColourAndSpaceCells) {
  screen.setColor(12);
  screen.printText("AB", PrintEnding::stay);
  EXPECT_EQ(screen.cell(1, 1), (Cell{'A', 12}));
  screen.setColor(14);
  screen.setCursor(1, 1);
  screen.putChar(' ');
  // A space is stored as the default cell, so the current colour 14 is not kept with it. Changing
  // colour also leaves cells already drawn alone, as 'B' shows.
  EXPECT_EQ(screen.cell(1, 1), Cell{});
  EXPECT_EQ(screen.cell(1, 2), (Cell{'B', 12}));
}

TEST_F(TextScreenTest, BadColourOrPositionIsFatalAndChangesNothing) {
  screen.setColor(9);
  screen.setCursor(7, 7);
  // A successful locate removes the shown cursor, so finding it still shown after each case proves
  // the arguments were checked before anything changed.
  screen.showCursor(false);
  struct Case {
    const char* name;
    void (*call)(TextScreen&);
  };
  // Column 81 is refused here although setCursor accepts it: locate takes only columns 1 to 80.
  // The lambdas capture nothing, which lets them convert to plain function pointers.
  const Case cases[] = {
      {"colour 16", [](TextScreen& s) { s.setColor(16); }},
      {"colour -1", [](TextScreen& s) { s.setColor(-1); }},
      {"row 0", [](TextScreen& s) { s.locate(0, 1); }},
      {"row 31", [](TextScreen& s) { s.locate(31, 1); }},
      {"column 0", [](TextScreen& s) { s.locate(1, 0); }},
      {"column 81", [](TextScreen& s) { s.locate(1, 81); }},
  };
  const std::uint64_t revision = screen.revision();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.call(screen);
      ADD_FAILURE() << "no error raised";
    } catch (const RunError& error) {
      EXPECT_EQ(error.code(), ErrorCode::illegalFunctionCall);
    }
    EXPECT_EQ(screen.color(), 9);
    EXPECT_EQ(screen.getCursor(), (CursorPos{7, 7}));
    EXPECT_TRUE(screen.cursorShown());
    EXPECT_EQ(screen.revision(), revision);
  }
}

TEST_F(TextScreenTest, RowThirtyAcceptedOnlyWhileTheFunctionKeyLineIsOff) {
  screen.locate(30, 80);
  EXPECT_EQ(screen.getCursor(), (CursorPos{30, 80}));
  // Switching the line on does not push a cursor off row 30; only a later locate to that row is
  // refused.
  screen.setFunctionKeyLine(true);
  EXPECT_THROW(screen.locate(30, 1), RunError);
  EXPECT_EQ(screen.getCursor(), (CursorPos{30, 80}));
  screen.locate(29, 1);
  EXPECT_EQ(screen.getCursor(), (CursorPos{29, 1}));
}

// Out-of-range positions are pulled to the nearest limit without an error, rows to 1 to 30 and
// columns to 1 to 81, so {31, 82} becomes {30, 81}.
TEST_F(TextScreenTest, SetCursorClamps) {
  struct Case {
    CursorPos in;
    CursorPos out;
  };
  const Case cases[] = {
      {{0, 0}, {1, 1}},    {{31, 82}, {30, 81}},  {{30, 81}, {30, 81}},
      {{-5, 40}, {1, 40}}, {{12, 100}, {12, 81}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in.row << "," << c.in.column);
    screen.setCursor(c.in.row, c.in.column);
    EXPECT_EQ(screen.getCursor(), c.out);
  }
}

// Ten labels, each padded to 8 columns, fill the 80 columns exactly; "10" therefore starts in
// column 73.
const std::string kLabels =
    "1       2       3       4       5       6       7       8       9       10      ";

TEST_F(TextScreenTest, ClearingBlanksRowThirtyUnlessTheLabelsAreOn) {
  for (const bool by_control_code : {false, true}) {
    SCOPED_TRACE(by_control_code ? "code 12" : "clearScreen");
    screen.setColor(3);
    // The first pass leaves the labels on, so the second must switch them off before testing the
    // plain clear.
    screen.setFunctionKeyLine(false);
    fillRows();
    screen.setColor(5);
    by_control_code ? screen.putChar(12) : screen.clearScreen();
    EXPECT_EQ(screen.toString(), std::string(TextScreen::kRows - 1, '\n'));
    EXPECT_EQ(screen.getCursor(), (CursorPos{1, 1}));
    EXPECT_EQ(screen.color(), 5);

    screen.setFunctionKeyLine(true);
    // Overwrites the labels with row 30's letter, so the check of kLabels passes only if clearing
    // draws them again, in the current colour 5.
    fillRows();
    by_control_code ? screen.putChar(12) : screen.clearScreen();
    EXPECT_EQ(screen.rowText(29), std::string(80, ' '));
    EXPECT_EQ(screen.rowText(30), kLabels);
    EXPECT_EQ(screen.cell(30, 1), (Cell{'1', 5}));
    EXPECT_EQ(screen.getCursor(), (CursorPos{1, 1}));
  }
}

TEST_F(TextScreenTest, FunctionKeyLineRedrawsRowThirtyAndKeepsTheCursor) {
  fillRows();
  screen.setColor(10);
  screen.setCursor(12, 34);
  screen.setFunctionKeyLine(true);
  EXPECT_TRUE(screen.functionKeyLine());
  EXPECT_EQ(screen.rowText(30), kLabels);
  // This is the first digit of "10". The padding after it is made of default cells without colour
  // 10.
  EXPECT_EQ(screen.cell(30, 73), (Cell{'1', 10}));
  EXPECT_EQ(screen.cell(30, 80), Cell{});
  EXPECT_EQ(screen.getCursor(), (CursorPos{12, 34}));
  EXPECT_EQ(rowLetter(29), 'A' + 28);

  screen.setCursor(30, 81);
  screen.setFunctionKeyLine(false);
  EXPECT_FALSE(screen.functionKeyLine());
  EXPECT_EQ(screen.rowText(30), std::string(80, ' '));
  EXPECT_EQ(screen.getCursor(), (CursorPos{30, 81}));
  EXPECT_EQ(rowLetter(1), 'A');
}

TEST_F(TextScreenTest, ShownCursorIsRemovedByDrawingLocateAndClear) {
  struct Case {
    const char* name;
    void (*action)(TextScreen&);
    bool still_shown;
  };
  const Case cases[] = {
      {"glyph", [](TextScreen& s) { s.putGlyph('x'); }, false},
      {"printed text", [](TextScreen& s) { s.printText("x", PrintEnding::stay); }, false},
      {"locate", [](TextScreen& s) { s.locate(3, 3); }, false},
      {"clearScreen", [](TextScreen& s) { s.clearScreen(); }, false},
      {"hideCursor", [](TextScreen& s) { s.hideCursor(); }, false},
      {"setColor", [](TextScreen& s) { s.setColor(2); }, true},
      {"bell", [](TextScreen& s) { s.putChar(7); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Shown again for each case because an earlier action may have removed it. ASSERT_TRUE ends
    // the test if that fails, since the check after the action would then mean nothing.
    screen.showCursor(true);
    ASSERT_TRUE(screen.cursorShown());
    EXPECT_TRUE(screen.cursorInsertMode());
    c.action(screen);
    EXPECT_EQ(screen.cursorShown(), c.still_shown);
  }
  screen.showCursor(false);
  EXPECT_FALSE(screen.cursorInsertMode());
}

TEST_F(TextScreenTest, RevisionFollowsVisibleChanges) {
  struct Case {
    const char* name;
    void (*action)(TextScreen&);
  };
  // The cases run in order on one screen without a reset: clearScreen has a glyph to erase, and
  // hideCursor has the cursor shown just before it. newLine from row 1 alters no cell, yet it must
  // still raise the revision.
  const Case cases[] = {
      {"glyph", [](TextScreen& s) { s.putGlyph('x'); }},
      {"newLine", [](TextScreen& s) { s.newLine(); }},
      {"clearScreen", [](TextScreen& s) { s.clearScreen(); }},
      {"showCursor", [](TextScreen& s) { s.showCursor(false); }},
      {"hideCursor", [](TextScreen& s) { s.hideCursor(); }},
      {"function-key line", [](TextScreen& s) { s.setFunctionKeyLine(!s.functionKeyLine()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t before = screen.revision();
    c.action(screen);
    // Requires growth only, not a fixed step, so one action may raise the revision more than once.
    EXPECT_GT(screen.revision(), before);
  }
}

TEST_F(TextScreenTest, ToStringTrimsEachRow) {
  screen.printText("AB  ", PrintEnding::lineEnd);
  screen.printText("  C", PrintEnding::stay);
  screen.locate(30, 80);
  screen.printText("Z", PrintEnding::stay);
  // Trailing spaces are dropped but leading ones stay. Rows 2 and 30 are separated by 28 line
  // breaks, and the 'Z' in column 80 keeps its 79 leading spaces.
  EXPECT_EQ(screen.toString(),
            "AB\n  C" + std::string(TextScreen::kRows - 2, '\n') + std::string(79, ' ') + "Z");
}

}  // namespace
}  // namespace vellora
