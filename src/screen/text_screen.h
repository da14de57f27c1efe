#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/source_location.h"

namespace vellora {

// What follows a printed item.
enum class PrintEnding { stay, nextZone, lineEnd };

// One character cell: a code page 437 code and its colour (0-15) on a black background.
struct Cell {
  std::uint8_t code = ' ';
  std::uint8_t color = 0;
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct CursorPos {
  int row = 1;     // 1 to 30
  int column = 1;  // 1 to 81; 81 is past the right edge
  friend bool operator==(const CursorPos&, const CursorPos&) = default;
};

// The game's 80 x 30 colour text screen as a pure model: cells, cursor, colour, print zones, wrap and
// the scrolling region of rows 1 to 29. It does no I/O; a Display copies its cells to a terminal.
class TextScreen {
 public:
  static constexpr int kRows = 30;
  static constexpr int kColumns = 80;
  static constexpr int kScrollBottom = 29;  // the last row of the scrolling region
  static constexpr int kZoneWidth = 14;

  TextScreen();

  // All 30 rows black, colour 15, cursor at 1,1.
  void initScreen();
  // Rows 1-29 (and row 30 unless the function-key line is on, which redraws its labels) become
  // spaces in colour 0; the cursor goes to 1,1.
  void clearScreen();
  // Fatal ("Illegal function call") outside 0-15; nothing changes then.
  void setColor(int color, std::source_location where = std::source_location::current());
  // Fatal outside row 1-30 (row 30 refused while the function-key line is on) or column 1-80.
  void locate(int row, int column, std::source_location where = std::source_location::current());
  void tabTo(int column);
  void printText(std::string_view text, PrintEnding ending);
  void newLine();
  // Draws a code, or carries out one of the ten control codes (7, 9-13, 28-31).
  void putChar(std::uint8_t code);
  // putChar for each character in turn: console output, with no look-ahead to keep a text on one row.
  void putChars(std::string_view text);
  // Draws any code as its glyph, control codes included.
  void putGlyph(std::uint8_t code);
  CursorPos getCursor() const { return cursor_; }
  // No checks beyond clamping into row 1-30, column 1-81.
  void setCursor(int row, int column);
  void showCursor(bool insertMode);
  void hideCursor();

  bool functionKeyLine() const { return function_key_line_; }
  // Sets the switch and redraws row 30 (labels or blanks) in the current colour; the cursor stays.
  void setFunctionKeyLine(bool on);

  // Called for control code 7; the console sets it to the beep.
  void setBellHandler(std::function<void()> bell) { bell_ = std::move(bell); }

  // Read access for displays and tests.
  const Cell& cell(int row, int column) const { return cells_[index(row, column)]; }
  int color() const { return color_; }
  bool cursorShown() const { return cursor_shown_; }
  bool cursorInsertMode() const { return cursor_insert_; }
  // True once any operation has touched the screen (initScreen included).
  bool used() const { return used_; }
  // Bumped on every change to the cells or the shown cursor, so a display can skip an unchanged
  // screen.
  std::uint64_t revision() const { return revision_; }
  // How often rows 1-29 were blanked (initScreen, clearScreen) and scrolled up one row, so an
  // observer that reads the screen now and then can tell a row shown anew from one that moved.
  std::uint64_t clearCount() const { return clear_count_; }
  std::uint64_t scrollCount() const { return scroll_count_; }
  // A row's codes as a string of 80 bytes (code page 437), and the whole screen as 30 such rows
  // joined by '\n' with trailing spaces removed: for tests and diagnostics.
  std::string rowText(int row) const;
  std::string toString() const;

 private:
  static int index(int row, int column) { return (row - 1) * kColumns + (column - 1); }
  // Row 30: the function-key labels in the current colour while the line is on, blanks otherwise.
  void drawBottomRow();
  // Marks the screen used and bumps the revision.
  void changed();
  void removeCursor();
  // Stores a code in the current colour (a space always in colour 0).
  void storeCell(int row, int column, std::uint8_t code);
  void blankRows(int first_row, int last_row);

  std::array<Cell, kRows * kColumns> cells_{};
  CursorPos cursor_{};
  int color_ = 15;
  bool cursor_shown_ = false;
  bool cursor_insert_ = false;
  bool function_key_line_ = false;
  bool used_ = false;
  std::uint64_t revision_ = 0;
  std::uint64_t clear_count_ = 0;
  std::uint64_t scroll_count_ = 0;
  std::function<void()> bell_;
};

// A copy of everything a display shows of the screen: the cells, and the typing cursor with the
// colour it is drawn in. Taken on the game's side, it can be shown later or on another thread.
struct ScreenSnapshot {
  std::array<Cell, TextScreen::kRows * TextScreen::kColumns> cells{};
  CursorPos cursor{};
  int color = 15;
  bool cursor_shown = false;
  bool cursor_insert = false;
  std::uint64_t revision = 0;

  static ScreenSnapshot of(const TextScreen& screen);
  const Cell& cell(int row, int column) const {
    return cells[(row - 1) * TextScreen::kColumns + (column - 1)];
  }
};

}  // namespace vellora
