#include "terminal/painter.h"

#include <langinfo.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <type_traits>

#include "terminal/curses_api.h"
#include "terminal/terminal_session.h"
#include "text/cp437.h"

namespace vellora::terminal {
namespace {

constexpr int kRows = TextScreen::kRows;
constexpr int kColumns = TextScreen::kColumns;
// The game's colour drawn as curses's colour pair 0, the pair that every update ends in: cyan, the
// colour of the questions and so of the typed answers, whose echo then needs no colour change at
// all. Blanks are drawn in it too (see drawingColors).
constexpr int kPairZeroColor = 3;
// Rows are compared as bytes.
static_assert(sizeof(Cell) == 2 && std::has_unique_object_representations_v<Cell>);

// The colour each cell of a row is drawn in. A blank cell shows nothing but the black background,
// so any colour draws it alike: a run of blanks takes the colour of the cell before it (at the
// start of a row, of the cell after it), which spares the terminal a colour change at every space
// between words and before every erase to the end of a row. Only a row of blanks is drawn in the
// pair-0 colour, the one that every update ends in.
std::array<int, kColumns> drawingColors(const Cell* cells) {
  std::array<int, kColumns> colors{};
  int left = kPairZeroColor;
  for (int column = 0; column < kColumns; ++column) {
    if (cells[column].code != ' ') {
      colors[column] = cells[column].color;
      left = cells[column].color;
      continue;
    }
    int right = column + 1;
    while (right < kColumns && cells[right].code == ' ') {
      ++right;
    }
    const int fill = column > 0 ? left : right < kColumns ? cells[right].color : kPairZeroColor;
    for (; column < right; ++column) {
      colors[column] = fill;
    }
    --column;
  }
  return colors;
}

}  // namespace

void Painter::open(bool theme_colors) {
  setUpColors(theme_colors);
  setUpCursorStyle();
  prepareGlyphs();
  cursor_shape_ = 0;
  pending_cursor_style_.clear();
  cursor_visible_ = false;
  stale_ = true;
}

void Painter::setUpColors(bool theme_colors) {
  const bool colors_on = has_colors() == TRUE && start_color() == OK;
  color_mode_ = colorModeFor(colors_on ? COLORS : 0, theme_colors);
  if (color_mode_ == ColorMode::none) {
    return;
  }
  // Pairs only: the terminal's palette is never changed.
  const short background = backgroundColor(color_mode_);
  assume_default_colors(terminalColor(kPairZeroColor, color_mode_).number, background);
  for (int color = 0; color < 16; ++color) {
    if (color != kPairZeroColor) {
      init_pair(static_cast<short>(color + 1), terminalColor(color, color_mode_).number, background);
    }
  }
}

void Painter::setUpCursorStyle() {
  cursor_style_ = nullptr;
  char* style = tigetstr("Ss");
  if (!curses::validCapability(style)) {
    return;
  }
  cursor_style_ = style;
  char* reset = tigetstr("Se");
  session_.onClose([this, reset] {
    // Back to the shape the user's terminal had; a terminal without a reset string gets the
    // steady block, the usual default.
    if (cursor_shape_ != 0) {
      session_.writeCapability(curses::validCapability(reset) ? reset : tparm(cursor_style_, 0));
    }
    cursor_shape_ = 0;
    cursor_style_ = nullptr;
  });
}

void Painter::prepareGlyphs() {
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  for (int code = 0; code < 256; ++code) {
    const auto w = static_cast<wchar_t>(cp437ToUnicode(static_cast<std::uint8_t>(code)));
    glyphs_[code] = w;
    ascii_only_[code] = !utf8 || ::wcwidth(w) != 1;
  }
}

void Painter::putCell(int row, int column, Drawn cell) {
  attr_t attrs = cell.attrs == kReversed ? A_REVERSE : cell.attrs == kUnderlined ? A_UNDERLINE : A_NORMAL;
  if (terminalColor(cell.color, color_mode_).bold) {
    attrs |= A_BOLD;
  }
  short pair = 0;
  if (color_mode_ != ColorMode::none && cell.color != kPairZeroColor) {
    pair = static_cast<short>(cell.color + 1);
  }
  const auto code = static_cast<std::uint8_t>(cell.code);
  if (ascii_only_[code]) {
    const auto ch = static_cast<chtype>(static_cast<unsigned char>(cp437ToAscii(code)));
    mvwaddch(stdscr, row, column, ch | attrs | static_cast<chtype>(COLOR_PAIR(pair)));
    return;
  }
  const wchar_t text[2] = {glyphs_[code], L'\0'};
  cchar_t wide{};
  setcchar(&wide, text, attrs, pair, nullptr);
  mvwadd_wch(stdscr, row, column, &wide);
}

void Painter::drawCells(const ScreenSnapshot& screen) {
  // The typing cursor drawn as a cell, without a cursor-style capability: the cell inverted in the
  // current colour when overwriting, underlined when inserting. Past the right edge (column 81) it
  // is not on the screen.
  const bool drawn_cursor = cursor_style_ == nullptr && screen.cursor_shown;
  const int cursor_row = drawn_cursor ? screen.cursor.row : 0;
  for (int row = 1; row <= kRows; ++row) {
    const std::size_t first = static_cast<std::size_t>((row - 1) * kColumns);
    const Cell* cells = &screen.cells[first];
    if (last_cells_valid_ && row != cursor_row && row != last_cursor_row_ &&
        std::memcmp(cells, &last_cells_[first], kColumns * sizeof(Cell)) == 0) {
      continue;
    }
    std::copy(cells, cells + kColumns, &last_cells_[first]);
    const std::array<int, kColumns> colors = drawingColors(cells);
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& cell = cells[column - 1];
      Drawn wanted{cell.code, static_cast<std::uint8_t>(colors[column - 1]), kPlain};
      if (row == cursor_row && screen.cursor.column == column) {
        wanted = Drawn{cell.code, static_cast<std::uint8_t>(screen.color),
                       screen.cursor_insert ? kUnderlined : kReversed};
      }
      Drawn& drawn = drawn_[first + static_cast<std::size_t>(column - 1)];
      if (!(drawn == wanted)) {
        putCell(row - 1, column - 1, wanted);
        drawn = wanted;
      }
    }
  }
  last_cursor_row_ = cursor_row;
  last_cells_valid_ = true;
}

void Painter::draw(const ScreenSnapshot* screen) {
  if (stale_) {
    werase(stdscr);
    clearok(curscr, TRUE);
    drawn_.fill(Drawn{kNotDrawn, 0, kPlain});
    last_cells_valid_ = false;
  }
  if (screen != nullptr) {
    drawCells(*screen);
  }
  if (cursor_style_ != nullptr) {
    showTypingCursor(screen);
  }
  wnoutrefresh(stdscr);
  doupdate();
  // The shape is independent of what the update drew, so it follows the flushed update directly.
  if (!pending_cursor_style_.empty()) {
    session_.writeCapability(pending_cursor_style_.c_str());
    pending_cursor_style_.clear();
  }
  stale_ = false;
}

void Painter::showTypingCursor(const ScreenSnapshot* screen) {
  const bool wanted = screen != nullptr && screen->cursor_shown && screen->cursor.column <= kColumns;
  if (wanted) {
    // Steady block and steady underline: the typing cursor is a drawn shape, not a blinking one.
    const int shape = screen->cursor_insert ? 4 : 2;
    if (shape != cursor_shape_) {
      pending_cursor_style_ = tparm(cursor_style_, shape);
      cursor_shape_ = shape;
    }
    leaveok(stdscr, FALSE);
    wmove(stdscr, screen->cursor.row - 1, screen->cursor.column - 1);
  } else {
    leaveok(stdscr, TRUE);
  }
  if (wanted != cursor_visible_) {
    curs_set(wanted ? 1 : 0);
    cursor_visible_ = wanted;
  }
}

void Painter::hideCursor() {
  if (cursor_visible_) {
    curs_set(0);
    cursor_visible_ = false;
    leaveok(stdscr, TRUE);
  }
}

}  // namespace vellora::terminal
