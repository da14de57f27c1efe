#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/number_reader.h"

namespace vellora {

namespace {

constexpr std::size_t kMaxLineLength = 255;
// Characters that arrive together are applied as one change, at most this many at a time.
constexpr std::size_t kBurstLimit = 16;
constexpr std::size_t kTabWidth = 8;
constexpr int kColumns = TextScreen::kColumns;
constexpr int kPastRightEdge = TextScreen::kColumns + 1;

// What a key does to the edit line.
enum class Action {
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

Action actionOfControlCode(std::uint8_t code) {
  switch (code) {
    case 1:  // Ctrl-A, Ctrl-D, Ctrl-O ... are typed as the characters they are
    case 4:
    case 15:
    case 16:
    case 17:
    case 19:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
      return Action::type;
    case 2:  // Ctrl-B
      return Action::wordLeft;
    case 3:  // Ctrl-C
      return Action::breakOff;
    case 5:  // Ctrl-E
      return Action::deleteToEnd;
    case 6:  // Ctrl-F
      return Action::wordRight;
    case 8:  // Ctrl-H
      return Action::backspace;
    case 9:  // Tab, Ctrl-I
      return Action::tab;
    case 10:  // Ctrl-J
      return Action::nothing;
    case 11:  // Ctrl-K
      return Action::home;
    case 13:  // Enter, Ctrl-M
      return Action::accept;
    case 14:  // Ctrl-N
      return Action::end;
    case 18:  // Ctrl-R
      return Action::toggleInsert;
    case 20:  // Ctrl-T
      return Action::toggleFunctionKeys;
    case 21:  // Ctrl-U
    case 27:  // Esc
      return Action::erase;
    case 28:  // Ctrl-backslash
      return Action::right;
    case 29:  // Ctrl-]
      return Action::left;
    default:  // Ctrl-2 (0), Ctrl-G, Ctrl-L, Ctrl-^, Ctrl-_
      return Action::refuse;
  }
}

Action actionOf(Key key) {
  switch (key.kind) {
    case KeyKind::character:
      return key.code >= 32 ? Action::type : actionOfControlCode(key.code);
    case KeyKind::enter:
      return Action::accept;
    case KeyKind::backspace:
      return Action::backspace;
    case KeyKind::del:
      return Action::deleteUnder;
    case KeyKind::insert:
      return Action::toggleInsert;
    case KeyKind::home:
      return Action::home;
    case KeyKind::end:
      return Action::end;
    case KeyKind::left:
      return Action::left;
    case KeyKind::right:
      return Action::right;
    case KeyKind::ctrlLeft:
      return Action::wordLeft;
    case KeyKind::ctrlRight:
      return Action::wordRight;
    case KeyKind::ctrlEnd:
      return Action::deleteToEnd;
    case KeyKind::function:
      return Action::ignore;
    case KeyKind::endOfInput:
      return Action::endOfInput;
    case KeyKind::up:
    case KeyKind::down:
    case KeyKind::pageUp:
    case KeyKind::pageDown:
    case KeyKind::ctrlHome:
    case KeyKind::ctrlPageUp:
    case KeyKind::ctrlPageDown:
    case KeyKind::shiftTab:
    case KeyKind::modifiedFunction:
    case KeyKind::alt:
    case KeyKind::unknown:
      return Action::refuse;
  }
  return Action::refuse;
}

// Keys that move the cursor or end the line leave insert mode; typing and deleting keep it.
bool leavesInsertMode(Action action) {
  switch (action) {
    case Action::accept:
    case Action::erase:
    case Action::home:
    case Action::end:
    case Action::left:
    case Action::right:
    case Action::wordLeft:
    case Action::wordRight:
    case Action::deleteToEnd:
    case Action::nothing:
    case Action::breakOff:
      return true;
    default:
      return false;
  }
}

bool isWordCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The edit line and its echo on the screen. The echo starts where reading began and runs on over
// as many rows as the text needs; `rows_` remembers the screen row of each 80-column stretch of it,
// because output that scrolls the screen moves the stretches already drawn.
class LineEditor {
 public:
  explicit LineEditor(TextScreen& screen) : screen_(screen) {
    if (screen_.getCursor().column == kPastRightEdge) {
      // Something was printed up to the last column: typing starts on the next row.
      screen_.putGlyph(' ');
      const CursorPos after = screen_.getCursor();
      screen_.setCursor(after.row, after.column - 1);
    }
    const CursorPos origin = screen_.getCursor();
    origin_column_ = origin.column;
    rows_.push_back(origin.row);
  }

  const std::string& text() const { return text_; }
  bool insertMode() const { return insert_mode_; }
  void setInsertMode(bool on) { insert_mode_ = on; }

  // Puts `chars` at the cursor (inserted or overwriting). Refused whole if the text would grow
  // beyond the limit.
  bool put(std::string_view chars) {
    const std::size_t new_length =
        insert_mode_ ? text_.size() + chars.size() : std::max(text_.size(), cursor_ + chars.size());
    if (new_length > kMaxLineLength) {
      return false;
    }
    const std::size_t first = cursor_;
    const std::size_t old_length = text_.size();
    if (insert_mode_) {
      text_.insert(cursor_, chars);
    } else {
      text_.replace(cursor_, std::min(chars.size(), text_.size() - cursor_), chars);
    }
    cursor_ += chars.size();
    redraw(first, old_length);
    return true;
  }

  void backspace() {
    if (text_.empty()) {
      return;
    }
    // At the start there is nothing to the left: the character under the cursor goes instead.
    if (cursor_ > 0) {
      --cursor_;
    }
    erase(cursor_, 1);
  }

  void deleteUnder() {
    if (cursor_ < text_.size()) {
      erase(cursor_, 1);
    }
  }

  void deleteToEnd() {
    if (cursor_ < text_.size()) {
      erase(cursor_, text_.size() - cursor_);
    }
  }

  void clear() {
    cursor_ = 0;
    erase(0, text_.size());
  }

  void left() { moveTo(cursor_ > 0 ? cursor_ - 1 : 0); }

  // At the end of the text, Right appends a space.
  bool right() {
    if (cursor_ < text_.size()) {
      moveTo(cursor_ + 1);
      return true;
    }
    return put(" ");
  }

  void home() { moveTo(0); }
  void end() { moveTo(text_.size()); }

  void wordLeft() {
    std::size_t i = cursor_;
    while (i > 0 && !isWordCharacter(text_[i - 1])) {
      --i;
    }
    while (i > 0 && isWordCharacter(text_[i - 1])) {
      --i;
    }
    moveTo(i);
  }

  void wordRight() {
    std::size_t i = cursor_;
    while (i < text_.size() && isWordCharacter(text_[i])) {
      ++i;
    }
    while (i < text_.size() && !isWordCharacter(text_[i])) {
      ++i;
    }
    moveTo(i);
  }

  // Spaces up to the next multiple of 8 counted from the start of the text.
  bool tab() { return put(std::string(kTabWidth - cursor_ % kTabWidth, ' ')); }

 private:
  void moveTo(std::size_t index) {
    cursor_ = index;
    placeScreenCursor();
  }

  void erase(std::size_t first, std::size_t count) {
    const std::size_t old_length = text_.size();
    text_.erase(first, count);
    redraw(first, old_length);
  }

  // Rewrites the echo from index `first` to the end, blanks the cells that the text no longer
  // covers and puts the screen cursor back at the cursor index.
  void redraw(std::size_t first, std::size_t old_length) {
    const std::size_t last = std::max(text_.size(), old_length);
    for (std::size_t i = first; i < last; ++i) {
      const std::size_t offset = static_cast<std::size_t>(origin_column_ - 1) + i;
      const std::size_t stretch = offset / kColumns;
      if (stretch < rows_.size()) {
        screen_.setCursor(rows_[stretch], static_cast<int>(offset % kColumns) + 1);
      } else {
        // A new stretch: drawing past the right edge moves on to the next row as a line end does,
        // scrolling when the previous stretch is at the bottom of the scrolling region.
        const int previous_row = rows_.back();
        screen_.setCursor(previous_row, kPastRightEdge);
        if (previous_row >= TextScreen::kScrollBottom) {
          for (int& row : rows_) {
            row -= row <= TextScreen::kScrollBottom ? 1 : 0;
          }
          rows_.push_back(TextScreen::kScrollBottom);
        } else {
          rows_.push_back(previous_row + 1);
        }
      }
      screen_.putGlyph(i < text_.size() ? static_cast<std::uint8_t>(text_[i]) : std::uint8_t{' '});
    }
    placeScreenCursor();
  }

  void placeScreenCursor() {
    const std::size_t offset = static_cast<std::size_t>(origin_column_ - 1) + cursor_;
    const std::size_t stretch = offset / kColumns;
    if (cursor_ == text_.size() && cursor_ > 0 && offset % kColumns == 0) {
      // Right after a character in column 80: the cursor stands past the edge, as after printing.
      screen_.setCursor(rows_[stretch - 1], kPastRightEdge);
    } else {
      screen_.setCursor(rows_[stretch], static_cast<int>(offset % kColumns) + 1);
    }
  }

  TextScreen& screen_;
  std::string text_;
  std::size_t cursor_ = 0;
  bool insert_mode_ = false;
  int origin_column_ = 1;
  std::vector<int> rows_;
};

}  // namespace

std::string Console::readLine(std::source_location where) {
  LineEditor editor(screen_);
  std::optional<Key> pending;  // a key read while collecting a burst, acted on next
  for (;;) {
    Key key;
    if (pending) {
      key = *pending;
      pending.reset();
    } else {
      screen_.showCursor(editor.insertMode());
      display_.present(screen_);
      key = keys_.waitKey();
      screen_.hideCursor();
    }
    Action action = actionOf(key);

    if (action == Action::type) {
      // Keys that are already waiting were typed in quick succession (or pasted): collect them so
      // that they are echoed as one change.
      std::string burst(1, static_cast<char>(key.code));
      while (burst.size() < kBurstLimit && keys_.keyWaiting()) {
        const Key next = keys_.waitKey();
        if (actionOf(next) != Action::type) {
          pending = next;
          break;
        }
        burst += static_cast<char>(next.code);
      }
      if (!editor.put(burst)) {
        tones_.beep();
      }
      continue;
    }

    if (leavesInsertMode(action)) {
      editor.setInsertMode(false);
    }
    switch (action) {
      case Action::type:
      case Action::nothing:
      case Action::ignore:
        break;
      case Action::accept:
        // The line end that follows is taken from the row where the text ends, so nothing is
        // printed over a text that spans several rows.
        editor.end();
        return editor.text();
      case Action::backspace:
        editor.backspace();
        break;
      case Action::deleteUnder:
        editor.deleteUnder();
        break;
      case Action::left:
        editor.left();
        break;
      case Action::right:
        if (!editor.right()) {
          tones_.beep();
        }
        break;
      case Action::home:
        editor.home();
        break;
      case Action::end:
        editor.end();
        break;
      case Action::wordLeft:
        editor.wordLeft();
        break;
      case Action::wordRight:
        editor.wordRight();
        break;
      case Action::deleteToEnd:
        editor.deleteToEnd();
        break;
      case Action::erase:
        editor.clear();
        break;
      case Action::tab:
        if (!editor.tab()) {
          tones_.beep();
        }
        break;
      case Action::toggleInsert:
        editor.setInsertMode(!editor.insertMode());
        break;
      case Action::toggleFunctionKeys:
        screen_.setFunctionKeyLine(!screen_.functionKeyLine());
        break;
      case Action::breakOff:
        editor.end();
        throw RunError(ErrorCode::brk, where);
      case Action::refuse:
        tones_.beep();
        break;
      case Action::endOfInput:
        throw RunError(ErrorCode::inputPastEndOfFile, where);
    }
  }
}

Real Console::inputNumber(std::string_view prompt, std::source_location where) {
  for (;;) {
    screen_.putChars(prompt);
    screen_.putChars("? ");
    const std::string line = readLine(where);
    screen_.newLine();

    const ParsedNumber number = parseNumber(line, 0);
    if (number.ok()) {
      // Only spaces may follow the number.
      if (line.find_first_not_of(' ', number.end) == std::string::npos) {
        return number.value;
      }
    } else {
      screen_.newLine();
      screen_.putChars(number.status == NumberStatus::overflow ? "Overflow" : "Type mismatch");
    }
    screen_.newLine();
    screen_.putChars("Redo from start");
    screen_.newLine();
  }
}

}  // namespace vellora
