/*
 * Keeps a grid of character cells and a cursor in memory and applies text, control codes and
 * scrolling to them. Text enters through printText or putChars and passes byte by byte through
 * putChar, which either acts on a control code or hands the byte to putGlyph to be stored. The
 * cursor may rest at column 81 after a full row; the wrap waits for the next glyph. Methods that
 * alter cells or the cursor finish with changed(), so a reader can compare revisions.
 */
#include "screen/text_screen.h"

#include <algorithm>
#include <string>

#include "core/run_error.h"

namespace vellora {

namespace {

constexpr std::uint8_t kSpace = ' ';
constexpr int kLastColumn = TextScreen::kColumns + 1;  // 81: past the right edge
constexpr int kTabWidth = 8;
constexpr int kLabelWidth = 8;
constexpr int kFunctionKeys = 10;
static_assert(kLabelWidth * kFunctionKeys == TextScreen::kColumns, "the labels fill row 30 exactly");

// The text of row 30 while the function-key line is on: ten labels of eight columns, each the key's
// number followed by blanks (no key has a text of its own).
std::string functionKeyLabels() {
  std::string labels;
  for (int key = 1; key <= kFunctionKeys; ++key) {
    std::string label = std::to_string(key);
    // Pads to a fixed width: "1" gets seven blanks, "10" gets six.
    label.resize(kLabelWidth, ' ');
    labels += label;
  }
  return labels;
}

}  // namespace

TextScreen::TextScreen() = default;

void TextScreen::changed() {
  used_ = true;
  ++revision_;
}

// Clears the flag without bumping the revision, so each caller must go on to changed() itself.
void TextScreen::removeCursor() {
  cursor_shown_ = false;
}

void TextScreen::storeCell(int row, int column, std::uint8_t code) {
  // A space has no glyph pixels, so its cell is background only, whatever the colour.
  cells_[index(row, column)] =
      Cell{code, code == kSpace ? std::uint8_t{0} : static_cast<std::uint8_t>(color_)};
}

void TextScreen::blankRows(int first_row, int last_row) {
  for (int row = first_row; row <= last_row; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      cells_[index(row, column)] = Cell{};
    }
  }
}

void TextScreen::initScreen() {
  blankRows(1, kRows);
  color_ = 15;
  cursor_ = CursorPos{};
  removeCursor();
  ++clear_count_;
  changed();
}

// Unlike initScreen, this keeps the current colour, and labels on row 30 are redrawn in it.
void TextScreen::clearScreen() {
  removeCursor();
  blankRows(1, kScrollBottom);
  drawBottomRow();
  cursor_ = CursorPos{};
  ++clear_count_;
  changed();
}

void TextScreen::setColor(int color, std::source_location where) {
  if (color < 0 || color > 15) {
    throw RunError(ErrorCode::illegalFunctionCall, where);
  }
  color_ = color;
  used_ = true;
}

void TextScreen::locate(int row, int column, std::source_location where) {
  const int last_row = function_key_line_ ? kRows - 1 : kRows;
  if (row < 1 || row > last_row || column < 1 || column > kColumns) {
    throw RunError(ErrorCode::illegalFunctionCall, where);
  }
  removeCursor();
  cursor_ = CursorPos{row, column};
  changed();
}

void TextScreen::tabTo(int column) {
  // Widened so that the most negative argument cannot overflow; it aims at column 1 like any other.
  const long long target = std::max<long long>(static_cast<long long>(column) - 1, 0) % kColumns;
  long long current = cursor_.column - 1;
  // A target left of the cursor is reached on the next row: from column 20, tabTo(5) ends the line
  // and writes four spaces. At column 81 current is 80, above the largest target (79), so a full
  // row moves on too. tabTo(81) wraps round to column 1.
  if (target < current) {
    newLine();
    current = 0;
  }
  // The move is made by writing spaces, so the cells passed over are blanked.
  for (; current < target; ++current) {
    putChar(kSpace);
  }
  // Needed when the cursor is already at the target, since nothing above has then marked the
  // screen used.
  used_ = true;
}

void TextScreen::printText(std::string_view text, PrintEnding ending) {
  // At column 75 there is room for 6 bytes, so a text of 7 starts on a new row. At column 81 the
  // room is 0. A text longer than 80 that starts in column 1 is left for putGlyph to wrap.
  const std::size_t room = static_cast<std::size_t>(kColumns - (cursor_.column - 1));
  if (text.size() > room && cursor_.column != 1) {
    newLine();
  }
  putChars(text);
  switch (ending) {
    case PrintEnding::stay:
      break;
    case PrintEnding::lineEnd:
      newLine();
      break;
    case PrintEnding::nextZone: {
      // Zero-based column. From column 20, c is 19 and spaces is 9, which leads to column 29. From
      // column 57, 56 + 14 + 14 is 84, so the line ends instead. A cursor exactly on a zone start
      // skips that whole zone.
      const int c = cursor_.column - 1;
      const int spaces = kZoneWidth - (c % kZoneWidth);
      // Only the zones starting at 15, 29, 43 and 57 are reached this way: the last one (71) would
      // leave less than a full zone on the line.
      if (c + spaces + kZoneWidth <= kColumns) {
        for (int i = 0; i < spaces; ++i) {
          putChar(kSpace);
        }
      } else {
        newLine();
      }
      break;
    }
  }
  used_ = true;
}

void TextScreen::newLine() {
  // Row 30 lies outside the scrolling region: a line end there acts as from its bottom row.
  const int row = std::min(cursor_.row, kScrollBottom);
  if (row == kScrollBottom) {
    // The source ends at index(30, 1), one past row 29, so row 30 stays where it is. Copying
    // forwards is right for this overlap because the destination lies before the source.
    std::copy(cells_.begin() + index(2, 1), cells_.begin() + index(kScrollBottom + 1, 1),
              cells_.begin() + index(1, 1));
    blankRows(kScrollBottom, kScrollBottom);
    cursor_ = CursorPos{kScrollBottom, 1};
    ++scroll_count_;
  } else {
    cursor_ = CursorPos{row + 1, 1};
  }
  changed();
}

void TextScreen::putChar(std::uint8_t code) {
  switch (code) {
    case 7:
      // Calling an empty std::function throws, so without a handler the code only marks the screen
      // used.
      if (bell_) {
        bell_();
      }
      used_ = true;
      return;
    case 9:
      // Writes at least one space, so a tab at column 1 goes to column 9 rather than staying put.
      // From column 73 it stops at column 81.
      do {
        putChar(kSpace);
      } while ((cursor_.column - 1) % kTabWidth != 0);
      return;
    case 10:
    case 13:
      newLine();
      return;
    case 11:
      cursor_ = CursorPos{};
      changed();
      return;
    case 12:
      clearScreen();
      return;
    // Codes 28 to 31 move the cursor without touching cells. They do not carry it between rows 29
    // and 30: at row 29, column 80, a move right leaves it in place, though the revision still
    // rises.
    case 28:
      if (cursor_.column < kColumns) {
        ++cursor_.column;
      } else if (cursor_.row <= kScrollBottom - 1) {
        cursor_ = CursorPos{cursor_.row + 1, 1};
      }
      changed();
      return;
    case 29:
      if (cursor_.column > 1) {
        cursor_.column = std::min(cursor_.column - 1, kColumns);
      } else if (cursor_.row >= 2 && cursor_.row <= kScrollBottom) {
        cursor_ = CursorPos{cursor_.row - 1, kColumns};
      }
      changed();
      return;
    case 30:
      if (cursor_.row >= 2 && cursor_.row <= kScrollBottom) {
        --cursor_.row;
      }
      changed();
      return;
    case 31:
      if (cursor_.row <= kScrollBottom - 1) {
        ++cursor_.row;
      }
      changed();
      return;
    default:
      putGlyph(code);
      return;
  }
}

void TextScreen::putChars(std::string_view text) {
  for (const char c : text) {
    putChar(static_cast<std::uint8_t>(c));
  }
}

void TextScreen::putGlyph(std::uint8_t code) {
  removeCursor();
  // Wrapping late means that 80 characters followed by a line end advance one row, not two, and
  // that filling row 29 does not scroll until something more arrives.
  if (cursor_.column == kLastColumn) {
    newLine();
  }
  storeCell(cursor_.row, cursor_.column, code);
  ++cursor_.column;
  changed();
}

void TextScreen::setCursor(int row, int column) {
  // Column 81 is allowed so that a position read with getCursor after a full row can be put back
  // unchanged. Unlike locate, this does not hide the cursor.
  cursor_ = CursorPos{std::clamp(row, 1, kRows), std::clamp(column, 1, kLastColumn)};
  changed();
}

void TextScreen::showCursor(bool insertMode) {
  cursor_shown_ = true;
  cursor_insert_ = insertMode;
  changed();
}

void TextScreen::hideCursor() {
  removeCursor();
  changed();
}

void TextScreen::setFunctionKeyLine(bool on) {
  // Must be set first, because drawBottomRow reads it to choose between labels and blanks.
  function_key_line_ = on;
  drawBottomRow();
  changed();
}

void TextScreen::drawBottomRow() {
  if (!function_key_line_) {
    blankRows(kRows, kRows);
    return;
  }
  const std::string labels = functionKeyLabels();
  for (int column = 1; column <= kColumns; ++column) {
    storeCell(kRows, column, static_cast<std::uint8_t>(labels[static_cast<std::size_t>(column - 1)]));
  }
}

std::string TextScreen::rowText(int row) const {
  std::string text(kColumns, ' ');
  for (int column = 1; column <= kColumns; ++column) {
    text[static_cast<std::size_t>(column - 1)] = static_cast<char>(cell(row, column).code);
  }
  return text;
}

std::string TextScreen::toString() const {
  std::string text;
  for (int row = 1; row <= kRows; ++row) {
    std::string line = rowText(row);
    // On a blank row the search returns npos, and npos + 1 wraps to 0, so the whole line is
    // erased.
    line.erase(line.find_last_not_of(' ') + 1);
    if (row > 1) {
      text += '\n';
    }
    text += line;
  }
  return text;
}

ScreenSnapshot ScreenSnapshot::of(const TextScreen& screen) {
  ScreenSnapshot snapshot;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      // This index must match the one in ScreenSnapshot::cell, which reads the copy back.
      snapshot.cells[(row - 1) * TextScreen::kColumns + (column - 1)] = screen.cell(row, column);
    }
  }
  snapshot.cursor = screen.getCursor();
  snapshot.color = screen.color();
  snapshot.cursor_shown = screen.cursorShown();
  snapshot.cursor_insert = screen.cursorInsertMode();
  snapshot.revision = screen.revision();
  return snapshot;
}

}  // namespace vellora
