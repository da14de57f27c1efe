#include "console/line_editor.h"

#include <algorithm>
#include <cstdint>

namespace vellora {

namespace {

constexpr std::size_t kTabWidth = 8;
constexpr int kColumns = TextScreen::kColumns;
constexpr int kPastRightEdge = TextScreen::kColumns + 1;

EditAction actionOfControlCode(std::uint8_t code) {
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
      return EditAction::type;
    case 2:  // Ctrl-B
      return EditAction::wordLeft;
    case 3:  // Ctrl-C
      return EditAction::breakOff;
    case 5:  // Ctrl-E
      return EditAction::deleteToEnd;
    case 6:  // Ctrl-F
      return EditAction::wordRight;
    case 8:  // Ctrl-H
      return EditAction::backspace;
    case 9:  // Tab, Ctrl-I
      return EditAction::tab;
    case 10:  // Ctrl-J
      return EditAction::nothing;
    case 11:  // Ctrl-K
      return EditAction::home;
    case 13:  // Enter, Ctrl-M
      return EditAction::accept;
    case 14:  // Ctrl-N
      return EditAction::end;
    case 18:  // Ctrl-R
      return EditAction::toggleInsert;
    case 20:  // Ctrl-T
      return EditAction::toggleFunctionKeys;
    case 21:  // Ctrl-U
    case 27:  // Esc
      return EditAction::erase;
    case 28:  // Ctrl-backslash
      return EditAction::right;
    case 29:  // Ctrl-]
      return EditAction::left;
    default:  // Ctrl-2 (0), Ctrl-G, Ctrl-L, Ctrl-^, Ctrl-_
      return EditAction::refuse;
  }
}

bool isWordCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

EditAction editActionOf(Key key) {
  switch (key.kind) {
    case KeyKind::character:
      return key.code >= 32 ? EditAction::type : actionOfControlCode(key.code);
    case KeyKind::enter:
      return EditAction::accept;
    case KeyKind::backspace:
      return EditAction::backspace;
    case KeyKind::del:
      return EditAction::deleteUnder;
    case KeyKind::insert:
      return EditAction::toggleInsert;
    case KeyKind::home:
      return EditAction::home;
    case KeyKind::end:
      return EditAction::end;
    case KeyKind::left:
      return EditAction::left;
    case KeyKind::right:
      return EditAction::right;
    case KeyKind::ctrlLeft:
      return EditAction::wordLeft;
    case KeyKind::ctrlRight:
      return EditAction::wordRight;
    case KeyKind::ctrlEnd:
      return EditAction::deleteToEnd;
    case KeyKind::function:
      return EditAction::ignore;
    case KeyKind::endOfInput:
      return EditAction::endOfInput;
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
      return EditAction::refuse;
  }
  return EditAction::refuse;
}

bool leavesInsertMode(EditAction action) {
  switch (action) {
    case EditAction::accept:
    case EditAction::erase:
    case EditAction::home:
    case EditAction::end:
    case EditAction::left:
    case EditAction::right:
    case EditAction::wordLeft:
    case EditAction::wordRight:
    case EditAction::deleteToEnd:
    case EditAction::nothing:
    case EditAction::breakOff:
      return true;
    default:
      return false;
  }
}

LineEditor::LineEditor(TextScreen& screen) : screen_(screen) {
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

bool LineEditor::put(std::string_view chars) {
  const std::size_t new_length =
      insert_mode_ ? text_.size() + chars.size() : std::max(text_.size(), cursor_ + chars.size());
  if (new_length > kMaxLength) {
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

void LineEditor::backspace() {
  if (text_.empty()) {
    return;
  }
  // At the start there is nothing to the left: the character under the cursor goes instead.
  if (cursor_ > 0) {
    --cursor_;
  }
  erase(cursor_, 1);
}

void LineEditor::deleteUnder() {
  if (cursor_ < text_.size()) {
    erase(cursor_, 1);
  }
}

void LineEditor::deleteToEnd() {
  if (cursor_ < text_.size()) {
    erase(cursor_, text_.size() - cursor_);
  }
}

void LineEditor::clear() {
  cursor_ = 0;
  erase(0, text_.size());
}

void LineEditor::left() {
  moveTo(cursor_ > 0 ? cursor_ - 1 : 0);
}

bool LineEditor::right() {
  if (cursor_ < text_.size()) {
    moveTo(cursor_ + 1);
    return true;
  }
  return put(" ");
}

void LineEditor::home() {
  moveTo(0);
}

void LineEditor::end() {
  moveTo(text_.size());
}

void LineEditor::wordLeft() {
  std::size_t i = cursor_;
  while (i > 0 && !isWordCharacter(text_[i - 1])) {
    --i;
  }
  while (i > 0 && isWordCharacter(text_[i - 1])) {
    --i;
  }
  moveTo(i);
}

void LineEditor::wordRight() {
  std::size_t i = cursor_;
  while (i < text_.size() && isWordCharacter(text_[i])) {
    ++i;
  }
  while (i < text_.size() && !isWordCharacter(text_[i])) {
    ++i;
  }
  moveTo(i);
}

bool LineEditor::tab() {
  return put(std::string(kTabWidth - cursor_ % kTabWidth, ' '));
}

void LineEditor::moveTo(std::size_t index) {
  cursor_ = index;
  placeScreenCursor();
}

void LineEditor::erase(std::size_t first, std::size_t count) {
  const std::size_t old_length = text_.size();
  text_.erase(first, count);
  redraw(first, old_length);
}

// Rewrites the echo from index `first` to the end, blanks the cells that the text no longer covers
// and puts the screen cursor back at the cursor index.
void LineEditor::redraw(std::size_t first, std::size_t old_length) {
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

void LineEditor::placeScreenCursor() {
  const std::size_t offset = static_cast<std::size_t>(origin_column_ - 1) + cursor_;
  const std::size_t stretch = offset / kColumns;
  if (cursor_ == text_.size() && cursor_ > 0 && offset % kColumns == 0) {
    // Right after a character in column 80: the cursor stands past the edge, as after printing.
    screen_.setCursor(rows_[stretch - 1], kPastRightEdge);
  } else {
    screen_.setCursor(rows_[stretch], static_cast<int>(offset % kColumns) + 1);
  }
}

}  // namespace vellora
