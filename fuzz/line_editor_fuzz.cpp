// Fuzzes the line editor (Console::readLine) with arbitrary key sequences on fake seams. Checked:
// the text never exceeds 255 characters and never holds code 0, the screen cursor stays on the
// screen at every wait for a key, and when Enter ends the line the screen shows exactly the text
// from where reading began, with nothing left over after it.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "core/run_error.h"
#include "support/fakes.h"

namespace {

using vellora::Key;
using vellora::KeyKind;
using vellora::TextScreen;

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "line editor: %s\n", what);
    std::abort();
  }
}

// Scripted keys that look at the screen every time the editor waits for one.
class CheckingKeys : public vellora::test::ScriptedKeys {
 public:
  Key waitKey() override {
    if (screen != nullptr) {
      const vellora::CursorPos cursor = screen->getCursor();
      check(cursor.row >= 1 && cursor.row <= TextScreen::kRows, "cursor row outside 1-30");
      check(cursor.column >= 1 && cursor.column <= TextScreen::kColumns + 1, "cursor column outside 1-81");
    }
    return ScriptedKeys::waitKey();
  }
  const TextScreen* screen = nullptr;
};

constexpr std::array kOtherKeys = {
    KeyKind::enter,    KeyKind::backspace,  KeyKind::del,
    KeyKind::insert,   KeyKind::home,       KeyKind::end,
    KeyKind::left,     KeyKind::right,      KeyKind::up,
    KeyKind::down,     KeyKind::pageUp,     KeyKind::pageDown,
    KeyKind::ctrlLeft, KeyKind::ctrlRight,  KeyKind::ctrlEnd,
    KeyKind::ctrlHome, KeyKind::ctrlPageUp, KeyKind::ctrlPageDown,
    KeyKind::shiftTab, KeyKind::function,   KeyKind::modifiedFunction,
    KeyKind::alt,      KeyKind::unknown,
};

Key nextKey(FuzzedDataProvider& in) {
  const std::uint8_t selector = in.ConsumeIntegral<std::uint8_t>();
  const std::uint8_t code = in.ConsumeIntegral<std::uint8_t>();
  // Mostly characters and control codes, which carry most of the editing keys.
  if (selector < 192) {
    return Key::chr(code);
  }
  return Key::of(kOtherKeys[selector % kOtherKeys.size()], code);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  vellora::test::FakeDisplay display;
  CheckingKeys keys;
  vellora::test::FixedClock clock;
  vellora::TonePlayer tones{vellora::TonePlayer::Drive::manual};
  vellora::Console console{display, keys, clock, tones};
  console.initScreen();
  TextScreen& screen = console.screen();
  keys.screen = &screen;

  // Where the line starts: rows 1-24 keep even a full line clear of the scrolling area's end, and
  // column 81 is the spot just past a prompt that ended at the last column.
  const int start_row = in.ConsumeIntegralInRange(1, 24);
  const int start_column = in.ConsumeIntegralInRange(1, TextScreen::kColumns + 1);
  keys.setBurst(in.ConsumeBool());
  while (in.remaining_bytes() > 0 && keys.keys.size() < 4096) {
    keys.press(nextKey(in));
  }
  keys.press(Key::chr(13));

  while (!keys.keys.empty()) {
    screen.clearScreen();
    screen.setCursor(start_row, start_column);
    const int first = start_column > TextScreen::kColumns
                          ? start_row * TextScreen::kColumns
                          : (start_row - 1) * TextScreen::kColumns + start_column - 1;
    std::string text;
    try {
      text = console.readLine();
    } catch (const vellora::RunError& error) {
      check(error.isBreak(), "a RunError other than the break");
      return 0;
    }
    check(text.size() <= 255, "text longer than 255 characters");
    check(text.find('\0') == std::string::npos, "text holds code 0");
    const int last_of_scroll_area = TextScreen::kScrollBottom * TextScreen::kColumns;
    for (int at = 0; at < last_of_scroll_area; ++at) {
      const int row = at / TextScreen::kColumns + 1;
      const int column = at % TextScreen::kColumns + 1;
      const int offset = at - first;
      const std::uint8_t expected = offset >= 0 && offset < static_cast<int>(text.size())
                                        ? static_cast<std::uint8_t>(text[offset])
                                        : ' ';
      check(screen.cell(row, column).code == expected, "the echo differs from the text");
    }
  }
  return 0;
}
