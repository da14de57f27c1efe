#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fakes.h"

namespace vellora {
namespace {

std::vector<std::string> rows(const TextScreen& screen, int first, int last) {
  std::vector<std::string> texts;
  for (int row = first; row <= last; ++row) {
    std::string text = screen.rowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    texts.push_back(text);
  }
  return texts;
}

// A refused line leaves a blank row, the failure's text if there was one, "Redo from start", and
// the question again on the next row; the game's earlier lines stay as they were.
TEST(NumericInput, RefusalsAreLaidOutOnTheirOwnRows) {
  struct Case {
    const char* typed;
    std::vector<std::string> screen;  // rows 1 to 7
    CursorPos after;
  };
  const Case cases[] = {
      {"12abc\r5\r", {"CREDITS 100", "BET? 12abc", "", "Redo from start", "BET? 5", "", ""}, {6, 1}},
      {"1e39\r5\r", {"CREDITS 100", "BET? 1e39", "", "Overflow", "Redo from start", "BET? 5", ""}, {7, 1}},
      {"5%x\r40000%\r5\r",
       {"CREDITS 100", "BET? 5%x", "", "Redo from start", "BET? 40000%", "", "Type mismatch"},
       {10, 1}},
      {" 5 \r", {"CREDITS 100", "BET?  5", "", "", "", "", ""}, {3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    test::FakeConsole fake;
    fake.console.printText("CREDITS 100", PrintEnding::lineEnd);
    fake.console.setColor(12);
    fake.keys.type(c.typed);
    EXPECT_EQ(fake.console.inputNumber("BET"), 5);
    EXPECT_EQ(rows(fake.console.screen(), 1, 7), c.screen);
    EXPECT_EQ(fake.console.screen().getCursor(), c.after);
    EXPECT_TRUE(fake.keys.keys.empty());
  }
}

TEST(NumericInput, MessagesAreInTheCurrentColour) {
  test::FakeConsole fake;
  fake.console.setColor(14);
  fake.keys.type("1e39\r1\r");
  fake.console.inputNumber("BET");
  const TextScreen& screen = fake.console.screen();
  ASSERT_EQ(rows(screen, 3, 4), (std::vector<std::string>{"Overflow", "Redo from start"}));
  EXPECT_EQ(screen.cell(1, 1).color, 14);
  EXPECT_EQ(screen.cell(3, 1).color, 14);
  EXPECT_EQ(screen.cell(4, 1).color, 14);
  EXPECT_EQ(screen.cell(5, 1).color, 14);
}

TEST(NumericInput, PromptEndingInColumn80StartsTypingOnTheNextRow) {
  test::FakeConsole fake;
  const std::string prompt(78, 'Q');
  fake.keys.type("3\r");
  EXPECT_EQ(fake.console.inputNumber(prompt), 3);
  EXPECT_EQ(rows(fake.console.screen(), 1, 3), (std::vector<std::string>{prompt + "?", "3", ""}));
  EXPECT_EQ(fake.console.screen().getCursor(), (CursorPos{3, 1}));
}

// Enter with the cursor on the first row of a two-row answer: the line end comes after the text's
// last row, so what follows is not printed over it.
TEST(NumericInput, LineEndFollowsTheEndOfALongAnswer) {
  test::FakeConsole fake;
  fake.keys.type("1" + std::string(84, ' ') + "2");  // spaces inside a number are ignored: 12
  fake.keys.press(Key::of(KeyKind::home)).type("\r");
  EXPECT_EQ(fake.console.inputNumber("N"), 12);
  EXPECT_EQ(rows(fake.console.screen(), 2, 3), (std::vector<std::string>{std::string(8, ' ') + "2", ""}));
  EXPECT_EQ(fake.console.screen().getCursor(), (CursorPos{3, 1}));
}

TEST(NumericInput, BreakAndEndOfInputEndTheQuestion) {
  struct Case {
    const char* typed;
    ErrorCode code;
  };
  const Case cases[] = {
      {"12\x03", ErrorCode::brk},
      {"12", ErrorCode::inputPastEndOfFile},
      {"x\r", ErrorCode::inputPastEndOfFile},  // refused, then the input ends
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    test::FakeConsole fake;
    fake.keys.type(c.typed);
    try {
      fake.console.inputNumber("N");
      ADD_FAILURE() << "returned";
    } catch (const RunError& error) {
      EXPECT_EQ(error.code(), c.code);
    }
  }
}

}  // namespace
}  // namespace vellora
