/*
 * Compares the window with the text screen's size and, for one that is too small, centres two
 * lines giving both sizes.
 */
#include "terminal/size_notice.h"

#include <algorithm>
#include <string>

#include "screen/text_screen.h"
#include "terminal/curses_api.h"

namespace vellora::terminal {

bool tooSmallForScreen(int rows, int columns) {
  return rows < TextScreen::kRows || columns < TextScreen::kColumns;
}

void drawSizeNotice(int rows, int columns) {
  const std::string lines[] = {
      "Terminal too small: " + std::to_string(columns) + " x " + std::to_string(rows),
      "The game needs " + std::to_string(TextScreen::kColumns) + " x " + std::to_string(TextScreen::kRows),
  };
  werase(stdscr);
  const int top = std::max(0, rows / 2 - 1);
  // With one row, `top` is 0 and only the first line is drawn.
  for (int i = 0; i < 2 && top + i < rows; ++i) {
    const int length = std::min(static_cast<int>(lines[i].size()), columns);
    mvwaddnstr(stdscr, top + i, std::max(0, (columns - length) / 2), lines[i].c_str(), length);
  }
  // Makes doupdate clear and repaint the whole terminal rather than rely on what it showed before.
  clearok(curscr, TRUE);
  wnoutrefresh(stdscr);
  doupdate();
}

}  // namespace vellora::terminal
