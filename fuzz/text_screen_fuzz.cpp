// Fuzzes the text screen with arbitrary sequences of its operations and arguments. A refused
// argument (a RunError) is an expected outcome, but it must leave the screen as it was; after every
// operation the cursor, the colour and every cell must still be something a display can show.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/run_error.h"
#include "screen/text_screen.h"

namespace {

using vellora::TextScreen;

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "text screen: %s\n", what);
    std::abort();
  }
}

struct Snapshot {
  std::array<vellora::Cell, TextScreen::kRows * TextScreen::kColumns> cells{};
  vellora::CursorPos cursor{};
  int color = 0;
  bool function_key_line = false;

  Snapshot() = default;
  explicit Snapshot(const TextScreen& screen)
      : cursor(screen.getCursor()), color(screen.color()), function_key_line(screen.functionKeyLine()) {
    for (int row = 1; row <= TextScreen::kRows; ++row) {
      for (int column = 1; column <= TextScreen::kColumns; ++column) {
        cells[static_cast<std::size_t>((row - 1) * TextScreen::kColumns + column - 1)] =
            screen.cell(row, column);
      }
    }
  }
  bool operator==(const Snapshot&) const = default;
};

void checkCursorAndColor(const TextScreen& screen) {
  const vellora::CursorPos cursor = screen.getCursor();
  check(cursor.row >= 1 && cursor.row <= TextScreen::kRows, "cursor row outside 1-30");
  check(cursor.column >= 1 && cursor.column <= TextScreen::kColumns + 1, "cursor column outside 1-81");
  check(screen.color() >= 0 && screen.color() <= 15, "current colour outside 0-15");
}

// Cells only take the current colour, so checking them once at the end catches a bad one.
void checkCells(const TextScreen& screen) {
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      check(screen.cell(row, column).color <= 15, "cell colour outside 0-15");
    }
  }
}

enum class Op : std::uint8_t {
  init,
  clear,
  setColor,
  locate,
  tabTo,
  printText,
  newLine,
  putChar,
  putGlyph,
  setCursor,
  showHide,
  functionKeyLine,
  kMaxValue = functionKeyLine,
};

vellora::PrintEnding ending(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0:
      return vellora::PrintEnding::stay;
    case 1:
      return vellora::PrintEnding::nextZone;
    default:
      return vellora::PrintEnding::lineEnd;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  TextScreen screen;
  screen.setBellHandler([] {});
  screen.initScreen();

  while (in.remaining_bytes() > 0) {
    const Op op = in.ConsumeEnum<Op>();
    // Only the operations that can refuse, and the cursor's show and hide, need the screen before.
    const bool compare = op == Op::setColor || op == Op::locate || op == Op::showHide;
    const Snapshot before = compare ? Snapshot(screen) : Snapshot();
    try {
      switch (op) {
        case Op::init:
          screen.initScreen();
          break;
        case Op::clear:
          screen.clearScreen();
          break;
        case Op::setColor:
          screen.setColor(in.ConsumeIntegralInRange(-2, 17));
          break;
        case Op::locate: {
          const int row = in.ConsumeIntegralInRange(-1, 32);
          screen.locate(row, in.ConsumeIntegralInRange(-1, 83));
          break;
        }
        case Op::tabTo:
          screen.tabTo(in.ConsumeIntegralInRange(-300, 300));
          break;
        case Op::printText: {
          const vellora::PrintEnding end = ending(in);
          screen.printText(in.ConsumeRandomLengthString(300), end);
          break;
        }
        case Op::newLine:
          screen.newLine();
          break;
        case Op::putChar:
          screen.putChar(in.ConsumeIntegral<std::uint8_t>());
          break;
        case Op::putGlyph:
          screen.putGlyph(in.ConsumeIntegral<std::uint8_t>());
          break;
        case Op::setCursor: {
          const int row = in.ConsumeIntegralInRange(-100, 100);
          screen.setCursor(row, in.ConsumeIntegralInRange(-100, 100));
          break;
        }
        case Op::showHide: {
          // Showing and then removing the cursor leaves every cell as it was.
          screen.showCursor(in.ConsumeBool());
          screen.hideCursor();
          check(Snapshot(screen) == before, "showing and hiding the cursor changed the screen");
          break;
        }
        case Op::functionKeyLine:
          screen.setFunctionKeyLine(in.ConsumeBool());
          break;
      }
    } catch (const vellora::RunError&) {
      check(compare && Snapshot(screen) == before, "a refused operation changed the screen");
    }
    checkCursorAndColor(screen);
  }
  checkCells(screen);
  (void)screen.toString();
  return 0;
}
