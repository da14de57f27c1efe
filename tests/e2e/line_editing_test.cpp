// Keys as a terminal sends them, typed into the real game's answer line: every escape sequence
// acts as one key, whether it arrives whole, split, unknown, or among broken characters, and never
// leaves a fragment in the text.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "e2e/game_driver.h"

namespace vellora::e2e {
namespace {

struct Case {
  const char* what;
  std::vector<std::string> chunks;  // written one after another, a short while apart
  const char* line;                 // what the answer line then shows after "BET? "
};

const Case kCases[] = {
    {"xterm Left, then overwrite", {"12\x1b[D3"}, "13"},
    {"xterm Home and Ins, then insert", {"12\x1b[H\x1b[2~9"}, "912"},
    {"application-mode Home and End", {"12\x1bOH9\x1bOF8"}, "928"},
    {"Linux-console Home, Del and End", {"123\x1b[1~\x1b[3~\x1b[4~4"}, "234"},
    {"Ctrl-Left goes back one word", {"12 34\x1b[1;5D9"}, "12 94"},
    {"Ctrl-End deletes to the end", {"1234\x1b[D\x1b[D\x1b[1;5F"}, "12"},
    {"a sequence split across writes", {"12\x1b", "[", "D3"}, "13"},
    {"an unknown sequence is refused whole", {"12\x1b[99~\x1b[1;9Z3"}, "123"},
    {"function keys do nothing, also Linux-console F1", {"1\x1bOP\x1b[15~\x1b[[A2"}, "12"},
    {"a lone Esc erases the line", {"12", "\x1b", "7"}, "7"},
    {"a typed character that code page 437 has", {"1\xc3\xa9"}, "1\xc3\xa9"},
    {"an unknown sequence after an unfinished character", {"5", "\xc3", "\x1b[200~"}, "5"},
    {"a broken sequence after an unfinished character", {"5", "\xc3", "\x1b[99", "\xbb"}, "5"},
    {"sequences in noise are dropped whole", {"5", "\xe2\x1b[4", "\xc3\x1bO9", "\xf1\x80\x1b[1;"}, "5"},
};

TEST(LineEditing, EscapeSequencesAreOneKeyEach) {
  PtySession session(gameLaunch());
  ASSERT_NO_FATAL_FAILURE(passTitle(session));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    for (const std::string& chunk : c.chunks) {
      session.sendKeys(chunk);
      // Far apart enough to arrive as separate reads, close enough to be one key's sequence;
      // the lone Esc case waits past the Esc delay on its own below.
      std::this_thread::sleep_for(std::string_view(chunk) == "\x1b" ? 100ms : 5ms);
    }
    EXPECT_TRUE(session.waitForScreen({{2, std::string("BET? ") + c.line}}));
    session.sendKeys("\x15");  // Ctrl-U: erase the line for the next case
    ASSERT_TRUE(session.waitForScreen({{2, "BET?"}}));
  }
}

TEST(LineEditing, AnArrowAtThePauseLeavesNothingInTheNextAnswer) {
  PtySession session(gameLaunch());
  ASSERT_TRUE(session.waitForText(22, kPausePrompt));
  session.sendKeys("\x1b[A");  // Up ends the pause like any key
  ASSERT_TRUE(session.waitForPrompt("BET? "));
  session.sendKeys("5");
  EXPECT_TRUE(session.waitForScreen({{1, "CREDITS 100"}, {2, "BET? 5"}}));
}

}  // namespace
}  // namespace vellora::e2e
