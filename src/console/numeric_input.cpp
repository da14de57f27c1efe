#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/line_editor.h"
#include "console/number_reader.h"

namespace vellora {

namespace {

// Characters that arrive together are applied as one change, at most this many at a time.
constexpr std::size_t kBurstLimit = 16;

}  // namespace

std::string Console::readLine(std::source_location where) {
  LineEditor editor(screen_);
  const TranscriptWait in_transcript(transcript_, screen_, TranscriptListener::Wait::answer);
  std::optional<Key> pending;  // a key read while collecting a burst, acted on next
  for (;;) {
    transcript_.answerEdited(editor.text());
    Key key;
    if (pending) {
      key = *pending;
      pending.reset();
    } else {
      screen_.showCursor(editor.insertMode());
      show();
      key = keys_.waitKey();
      screen_.hideCursor();
    }
    const EditAction action = editActionOf(key);

    if (action == EditAction::type) {
      // Keys that are already waiting were typed in quick succession (or pasted): collect them so
      // that they are echoed as one change.
      std::string burst(1, static_cast<char>(key.code));
      while (burst.size() < kBurstLimit && keys_.keyWaiting()) {
        const Key next = keys_.waitKey();
        if (editActionOf(next) != EditAction::type) {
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
      case EditAction::type:
      case EditAction::nothing:
      case EditAction::ignore:
        break;
      case EditAction::accept:
        // The line end that follows is taken from the row where the text ends, so nothing is
        // printed over a text that spans several rows.
        editor.end();
        return editor.text();
      case EditAction::backspace:
        editor.backspace();
        break;
      case EditAction::deleteUnder:
        editor.deleteUnder();
        break;
      case EditAction::left:
        editor.left();
        break;
      case EditAction::right:
        if (!editor.right()) {
          tones_.beep();
        }
        break;
      case EditAction::home:
        editor.home();
        break;
      case EditAction::end:
        editor.end();
        break;
      case EditAction::wordLeft:
        editor.wordLeft();
        break;
      case EditAction::wordRight:
        editor.wordRight();
        break;
      case EditAction::deleteToEnd:
        editor.deleteToEnd();
        break;
      case EditAction::erase:
        editor.clear();
        break;
      case EditAction::tab:
        if (!editor.tab()) {
          tones_.beep();
        }
        break;
      case EditAction::toggleInsert:
        editor.setInsertMode(!editor.insertMode());
        break;
      case EditAction::toggleFunctionKeys:
        screen_.setFunctionKeyLine(!screen_.functionKeyLine());
        break;
      case EditAction::breakOff:
        editor.end();
        throw RunError(ErrorCode::brk, where);
      case EditAction::refuse:
        tones_.beep();
        break;
      case EditAction::endOfInput:
        throw RunError(ErrorCode::inputPastEndOfFile, where);
    }
  }
}

Real Console::inputNumber(std::string_view prompt, std::source_location where) {
  for (;;) {
    transcript_.promptBegins(screen_);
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
