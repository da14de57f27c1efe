#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "keyboard/keys.h"
#include "screen/text_screen.h"

namespace vellora {

// What a key does to the edit line.
enum class EditAction {
  type,    // put the key's character at the cursor
  accept,  // end the line
  backspace,
  deleteUnder,
  left,
  right,
  home,
  end,
  wordLeft,
  wordRight,
  deleteToEnd,
  erase,
  tab,
  toggleInsert,
  toggleFunctionKeys,
  nothing,  // Ctrl-J: no effect beyond leaving insert mode
  ignore,   // F1-F12 alone: no effect at all
  breakOff,
  refuse,
  endOfInput,
};

// The key table: a key and its Ctrl equivalent act alike.
EditAction editActionOf(Key key);
// Keys that move the cursor or end the line leave insert mode; typing and deleting keep it.
bool leavesInsertMode(EditAction action);

// The edit line and its echo on the screen. The echo starts where reading began and runs on over
// as many rows as the text needs, in the current colour, every code drawn as its glyph.
class LineEditor {
 public:
  static constexpr std::size_t kMaxLength = 255;

  // Starts an empty line at the screen cursor; past the last column, typing starts on the next row.
  explicit LineEditor(TextScreen& screen);

  const std::string& text() const { return text_; }
  bool insertMode() const { return insert_mode_; }
  void setInsertMode(bool on) { insert_mode_ = on; }

  // Each change below rewrites the echo from the first changed position, blanks the cells the text
  // no longer covers and puts the screen cursor back at the cursor index. Those that can make the
  // text longer return false, and change nothing, when it would grow beyond kMaxLength.

  // Puts `chars` at the cursor (inserted or overwriting), refused whole if they do not fit.
  bool put(std::string_view chars);
  // Deletes left of the cursor; at the start, the character under it instead.
  void backspace();
  void deleteUnder();
  void deleteToEnd();
  // Deletes the whole text; the cursor goes to the start.
  void clear();
  void left();
  // At the end of the text, Right appends a space.
  bool right();
  void home();
  void end();
  // Words are runs of 0-9, A-Z and a-z.
  void wordLeft();
  void wordRight();
  // Spaces up to the next multiple of 8 counted from the start of the text.
  bool tab();

 private:
  void moveTo(std::size_t index);
  void erase(std::size_t first, std::size_t count);
  void redraw(std::size_t first, std::size_t old_length);
  void placeScreenCursor();

  TextScreen& screen_;
  std::string text_;
  std::size_t cursor_ = 0;
  bool insert_mode_ = false;
  int origin_column_ = 1;
  // The screen row of each 80-column stretch of the echo: output that scrolls the screen moves
  // the stretches already drawn.
  std::vector<int> rows_;
};

}  // namespace vellora
