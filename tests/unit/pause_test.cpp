#include <gtest/gtest.h>

#include <string>

#include "support/fakes.h"

namespace vellora {
namespace {

constexpr std::string_view kPrompt = "Press any key to continue . . .";

std::string trimmedRow(const TextScreen& screen, int row) {
  std::string text = screen.rowText(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Keys from a script that note, when the pause waits, whether the tone player was still busy and
// whether the prompt had been handed to the terminal.
class WatchingKeys : public test::ScriptedKeys {
 public:
  Key waitKey() override {
    if (tones != nullptr && display != nullptr) {
      tones_busy_at_wait = tones->active() || tones->waitingCount() > 0;
      presents_at_wait = display->presents;
    }
    return ScriptedKeys::waitKey();
  }

  const TonePlayer* tones = nullptr;
  const test::FakeDisplay* display = nullptr;
  bool tones_busy_at_wait = true;
  int presents_at_wait = -1;
};

struct PauseConsole : test::ConsoleOn<WatchingKeys> {
  PauseConsole() {
    console.initScreen();
    keys.tones = &tones;
    keys.display = &display;
  }
};

// The prompt goes at the text cursor, wraps and scrolls like any printed text, and a line end
// follows the key.
TEST(Pause, PromptAtTheCursorThenALineEnd) {
  struct Case {
    const char* name;
    CursorPos start;
    int prompt_row;  // where the prompt's first character stands afterwards
    int prompt_column;
    CursorPos after;
  };
  const Case cases[] = {
      {"start of a row", {2, 1}, 2, 1, {3, 1}},
      {"after text on the row", {4, 11}, 4, 11, {5, 1}},
      {"wrapping at the right edge", {5, 60}, 5, 60, {7, 1}},
      {"bottom row scrolls after the key", {29, 1}, 28, 1, {29, 1}},
      {"wrapping off the bottom row scrolls twice", {29, 60}, 27, 60, {29, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PauseConsole fake;
    fake.console.setColor(3);
    fake.console.screen().setCursor(c.start.row, c.start.column);
    fake.keys.type("a");
    fake.console.pauseForKey();

    const TextScreen& screen = fake.console.screen();
    std::string shown = screen.rowText(c.prompt_row).substr(static_cast<std::size_t>(c.prompt_column - 1));
    if (shown.size() < kPrompt.size()) {
      shown += screen.rowText(c.prompt_row + 1);
    }
    EXPECT_EQ(shown.substr(0, kPrompt.size()), kPrompt);
    EXPECT_EQ(screen.cell(c.prompt_row, c.prompt_column).color, 3);
    EXPECT_EQ(screen.getCursor(), c.after);
    EXPECT_EQ(fake.keys.waits, 1);
  }
}

// From row 30 (outside the scrolling region) the line end scrolls rows 1-29 and leaves the cursor on
// row 29; the prompt stays on row 30.
TEST(Pause, FromRow30TheLineEndStaysInTheScrollingRegion) {
  PauseConsole fake;
  fake.console.locate(29, 1);
  fake.console.printText("last", PrintEnding::stay);
  fake.console.screen().setCursor(30, 1);
  fake.keys.type("a");
  fake.console.pauseForKey();
  EXPECT_EQ(trimmedRow(fake.console.screen(), 30), kPrompt);
  EXPECT_EQ(trimmedRow(fake.console.screen(), 28), "last");
  EXPECT_EQ(fake.console.screen().getCursor(), (CursorPos{29, 1}));
}

TEST(Pause, AnyOneKeyEndsItAndTheRestIsKept) {
  struct Case {
    const char* name;
    Key first;
  };
  const Case cases[] = {
      {"a letter", Key::chr('a')},
      {"Enter", Key::chr(13)},
      {"Esc", Key::chr(27)},
      {"Ctrl-C", Key::chr(3)},
      {"an arrow", Key::of(KeyKind::up)},
      {"a function key", Key::of(KeyKind::modifiedFunction, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PauseConsole fake;
    fake.keys.press(c.first).type("7");
    fake.console.pauseForKey();
    EXPECT_EQ(fake.keys.waits, 1);
    ASSERT_EQ(fake.keys.keys.size(), 1U) << "typed-ahead keys after the first are kept";
    EXPECT_EQ(fake.keys.keys.front(), Key::chr('7'));
    EXPECT_EQ(fake.keys.discards, 0);
    EXPECT_EQ(fake.display.bells, 0);
  }
}

TEST(Pause, SilencesTonesAndShowsThePromptBeforeWaiting) {
  PauseConsole fake;
  fake.console.playTone(1000, 18);
  fake.console.playTone(500, 18);
  ASSERT_TRUE(fake.tones.active());
  fake.keys.type("a");
  const int presents_before = fake.display.presents;
  fake.console.pauseForKey();
  EXPECT_FALSE(fake.keys.tones_busy_at_wait);
  EXPECT_GT(fake.keys.presents_at_wait, presents_before);
  EXPECT_FALSE(fake.tones.active());
  EXPECT_FALSE(fake.tones.speaker().on);
}

TEST(Pause, EndOfRedirectedInputReturnsAtOnce) {
  PauseConsole fake;
  fake.console.pauseForKey();
  EXPECT_EQ(trimmedRow(fake.console.screen(), 1), kPrompt);
  EXPECT_EQ(fake.console.screen().getCursor(), (CursorPos{2, 1}));
}

TEST(Pause, CommandTexts) {
  struct Case {
    std::string command;
    bool runs;           // the pause happens
    bool tones_stopped;  // tones are silenced before anything else fails
  };
  const Case cases[] = {
      {"pause", true, true},
      {"PaUsE", true, true},
      {std::string(125, 'P'), false, false},  // too long for the command tail: nothing is done
      {std::string(124, 'P'), false, true},   // fits, but there is nothing to run it
      {"", false, true},
      {"DIR", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("command of " + std::to_string(c.command.size()) + " characters: " + c.command.substr(0, 8));
    PauseConsole fake;
    fake.console.playTone(1000, 18);
    fake.keys.type("a");
    const std::uint64_t revision = fake.console.screen().revision();
    if (c.runs) {
      fake.console.runCommandLine(c.command);
      EXPECT_EQ(trimmedRow(fake.console.screen(), 1), kPrompt);
    } else {
      try {
        fake.console.runCommandLine(c.command);
        ADD_FAILURE() << "no error";
      } catch (const RunError& error) {
        EXPECT_EQ(error.code(), ErrorCode::illegalFunctionCall);
      }
      EXPECT_EQ(fake.console.screen().revision(), revision) << "nothing drawn";
      EXPECT_EQ(fake.keys.waits, 0);
    }
    EXPECT_EQ(fake.tones.active(), !c.tones_stopped);
  }
}

}  // namespace
}  // namespace vellora
