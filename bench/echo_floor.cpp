// The floor of the key-to-echo benchmark: the least a program can do with ncurses to echo a key.
// It takes the same modes as the game (raw, no echo, terminfo key decoding, no typeahead check during
// an update), shows "BET? " and then
// echoes every key with addch and refresh; Backspace steps back over a blank. The benchmark types
// at it exactly as it types at the game, so the difference is the game's own cost.
#include <curses.h>

#include <clocale>

int main() {
  std::setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  // As the game does: an update is never held back to look for typed-ahead keys first.
  typeahead(-1);
  addstr("BET? ");
  refresh();
  for (;;) {
    const int key = getch();
    if (key == ERR) {
      break;  // the terminal went away
    }
    if (key == 127 || key == 8 || key == KEY_BACKSPACE) {
      addch('\b');
      addch(' ');
      addch('\b');
    } else if (key < KEY_MIN) {
      addch(static_cast<chtype>(key));
    }
    refresh();
  }
  endwin();
  return 0;
}
