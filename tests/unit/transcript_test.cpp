/*
 * Scripts keys into a fake console, runs the game's own screens and turns or bare console calls on
 * it, and compares what a listener hears with a written list. RecordingListener flattens the
 * callbacks into one list of strings, so the order between lines, prompts, typing and bells is
 * checked along with their wording. A script has to hold the keys its play function reads, because
 * running out of keys ends the input with an error. Two further tests check how a single row
 * becomes speech and that listening leaves the screen alone.
 */
#include "transcript/transcript.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/game.h"
#include "support/fakes.h"

namespace vellora {
namespace {

// Writes down what the transcript says, one entry per event.
class RecordingListener : public TranscriptListener {
 public:
  // The view is copied into an owned string, since the list is read long after the callback has
  // returned.
  void line(std::string_view text) override { events.push_back("line " + std::string(text)); }
  // A wait other than Wait::answer is written as a key wait. The conditional needs its
  // parentheses, because + binds tighter than ?:.
  void waitBegins(Wait wait, std::string_view prompt) override {
    events.push_back((wait == Wait::answer ? "ask " : "key ") + std::string(prompt));
  }
  void answerEdited(std::string_view answer) override { events.push_back("typed " + std::string(answer)); }
  void waitEnds(std::string_view line) override { events.push_back("done " + std::string(line)); }
  void bellRings() override { events.push_back("bell"); }

  std::vector<std::string> events;
};

using Events = std::vector<std::string>;

// A row goes in as code page 437 bytes and comes out as UTF-8, with outer spaces cut and inner
// runs folded to one. A row of art alone gives an empty string, but a word or digit keeps the art
// beside it: \xB0 next to DEALER becomes the bytes E2 96 91.
TEST(Transcript, SpokenFormOfARow) {
  struct Case {
    std::string row;
    std::string spoken;
  };
  const Case cases[] = {
      {" 5             10            1 ", "5 10 1"},
      {"CREDITS 100 ", "CREDITS 100"},
      {"1.HIT   2.STAND?", "1.HIT 2.STAND?"},
      {std::string(26, ' ') + "VELLORA III for DOS", "VELLORA III for DOS"},
      {"", ""},
      {std::string(80, ' '), ""},
      // Art alone: shades, box drawing and blocks.
      {"   \xB1\xB1  \xB1 \xB0\xB0\xB0\xB0  ", ""},
      {"\xC9\xCD\xCD\xBB \xDB\xDC\xDF", ""},
      // Art with words is read with its glyphs, as code page 437 shows them.
      {"\xB1 DEALER \xB0", "\xE2\x96\x92 DEALER \xE2\x96\x91"},
      {"\x01 \xFE 3\xAB", "\xE2\x98\xBA \xE2\x96\xA0 3\xC2\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(Transcript::spoken(c.row), c.spoken);
  }
}

void printLine(Console& console, std::string_view text) {
  console.printText(text, PrintEnding::lineEnd);
}

// The breaks and fatal errors end as the session ends them: the report, the screen shown, then the
// end-of-run prompt.
void endWithReport(Console& console, const RunError& error) {
  if (error.isBreak()) {
    console.reportBreak();
  } else {
    console.reportFatal(error);
  }
  console.present();
  console.endOfRunPrompt();
}

TEST(Transcript, WhatTheGameShowsIsSpokenOnceInOrder) {
  struct Case {
    const char* name;
    // \r enters the answer, \b takes back one character and \x1b empties it. So "12\b3\x1b 7 \r"
    // goes 1, 12, 1, 13, empty, space, space 7, space 7 space, and is entered as 7.
    std::string keys;
    std::function<void(Console&)> play;
    Events events;
  };
  const std::string pause = "Press any key to continue . . .";
  const std::string function_keys = "line 1 2 3 4 5 6 7 8 9 10";
  // In the Ctrl-T case the key literal is split before the 5, because a hex escape takes in all
  // hex digits that follow it. The second \x14 there adds no event.
  const Case cases[] = {
      {"the title screen: its texts, not its art",
       " ",
       [](Console& c) {
         showTitleScreen(c);
         c.pauseForKey();
       },
       {"line VELLORA III for DOS", "line Version 3.00 (C) Copyright 2026 Vellora Software",
        "line Created December 2026 by Ansel Pirrow", "line Beta Testing provided by", "line Marrowind",
        "key " + pause, "done " + pause}},
      {"a question and its answer make one line",
       "25\r",
       [](Console& c) {
         // PrintEnding::stay leaves the cursor on the row, so the text and the number after it are
         // heard as one line.
         c.printText("CREDITS", PrintEnding::stay);
         c.printNumber(100, PrintEnding::lineEnd);
         c.inputNumber("BET");
       },
       {"line CREDITS 100", "ask BET?", "typed 2", "typed 25", "done BET? 25"}},
      {"the answer as edited; the line as entered, its spaces folded",
       "12\b3\x1b 7 \r",
       [](Console& c) { c.inputNumber("BET"); },
       {"ask BET?", "typed 1", "typed 12", "typed 1", "typed 13", "typed ", "typed  ", "typed  7",
        "typed  7 ", "done BET? 7"}},
      {"an answer refused: the reply, then the question again",
       "x\r5\r",
       [](Console& c) { c.inputNumber("BET"); },
       {"ask BET?", "typed x", "done BET? x", "line Redo from start", "ask BET?", "typed 5", "done BET? 5"}},
      {"Ctrl-T shows the function-key line while a question waits; the question is asked again",
       "2\x14\x14"
       "5\r",
       [](Console& c) { c.inputNumber("BET"); },
       {"ask BET?", "typed 2", function_keys, "ask BET?", "typed 2", "typed 25", "done BET? 25"}},
      {"a card row and the texts of a pass",
       "1\r",
       [](Console& c) {
         c.locate(1, 1);
         printLine(c, "YOUR CARDS");
         // The zones leave wide gaps between the numbers on the screen; the spoken line folds them
         // to "5 10 1".
         c.printNumber(5, PrintEnding::nextZone);
         c.printNumber(10, PrintEnding::nextZone);
         c.printNumber(1, PrintEnding::lineEnd);
         c.inputNumber("YOU HAVE AN ACE. 1 OR 11");
       },
       {"line YOUR CARDS", "line 5 10 1", "ask YOU HAVE AN ACE. 1 OR 11?", "typed 1",
        "done YOU HAVE AN ACE. 1 OR 11? 1"}},
      {"the dealer breaks: the pass's lines, then the win's bell, then the pause",
       " ",
       [](Console& c) {
         // The pass shows the fourth card.
         GameState state{.dealerCards = {8, 3, 4, 9, 5}, .dealerShown = 3, .playerTotal = 18};
         // The three cards shown make 8 + 3 + 4 = 15. The fourth brings 24, which is over 21, so
         // the fifth card is not expected in the spoken row.
         dealerTurn(c, state);
       },
       {"line DEALER'S CARDS", "line 8 3 4 9", "line TOTAL 24", "line DEALER BROKE. YOU WIN.", "bell",
        "key " + pause, "done " + pause}},
      {"an ace: the cards, then the bell, then its question",
       "11\r2\r",
       [](Console& c) {
         // One card counts as shown, and the pass adds the 7. Answering 11 for the ace gives 11 +
         // 7 = 18, and the 2 then stands.
         GameState state{.playerCards = {1, 7, 5, 5, 5}, .playerShown = 1};
         playerTurn(c, state);
       },
       {"line YOUR CARDS", "line 1 7", "bell", "ask YOU HAVE AN ACE. 1 OR 11?", "typed 1", "typed 11",
        "done YOU HAVE AN ACE. 1 OR 11? 11", "line TOTAL 18", "ask 1.HIT 2.STAND?", "typed 2",
        "done 1.HIT 2.STAND? 2"}},
      {"a refused key rings in its place in the answer",
       "2\a5\r",
       [](Console& c) { c.inputNumber("BET"); },
       {"ask BET?", "typed 2", "bell", "typed 25", "done BET? 25"}},
      {"a row shown again unchanged is not spoken again; after a clear it is new",
       "abc",
       [](Console& c) {
         printLine(c, "DEALER'S CARDS");
         c.pauseForKey();
         // Going back to the first row prints the same text over itself, so the next wait has no
         // new line to speak before it.
         c.locate(1, 1);
         printLine(c, "DEALER'S CARDS");
         c.pauseForKey();
         // Clearing also makes the transcript forget the row, so the same words count as new.
         c.clearScreen();
         printLine(c, "DEALER'S CARDS");
         c.pauseForKey();
       },
       {"line DEALER'S CARDS", "key " + pause, "done " + pause, "key " + pause, "done " + pause,
        "line DEALER'S CARDS", "key " + pause, "done " + pause}},
      {"rows that scroll are not spoken again",
       "ab",
       [](Console& c) {
         // Starting near the bottom makes later output scroll this line upwards. Comparing rows by
         // position alone would speak it a second time from its new place.
         c.locate(29, 1);
         printLine(c, "DEALER TAKES A HIT");
         c.pauseForKey();
         printLine(c, "DEALER STANDS");
         c.pauseForKey();
       },
       {"line DEALER TAKES A HIT", "key " + pause, "done " + pause, "line DEALER STANDS", "key " + pause,
        "done " + pause}},
      {"a pause's text that wraps at the right edge is one prompt",
       " ",
       [](Console& c) {
         // The prompt has 31 characters. From column 60 of an 80-column row 21 of them fit, and
         // the other 10 go on the next row.
         c.locate(29, 60);
         c.pauseForKey();
       },
       {"key " + pause, "done " + pause}},
      {"the closing screen, scrolled by its last line end",
       " ",
       [](Console& c) {
         showClosingScreen(c);
         c.pauseForKey();
       },
       {"line YOU HAVE BEEN KICKED OFF THE TABLE", "line THANK YOU FOR PLAYING", "line VELLORA v3.00",
        "line (C) 2026 Vellora Software", "line Programmed by Ansel Pirrow", "key " + pause,
        "done " + pause}},
      {"a break: the answer as it stood, the report, the end-of-run prompt",
       "2\x03",
       [](Console& c) {
         // The Ctrl-C byte makes inputNumber throw. The wait is still closed first, with the 2
         // typed so far, and the report follows from the handler.
         try {
           c.inputNumber("BET");
         } catch (const RunError& error) {
           endWithReport(c, error);
         }
       },
       {"ask BET?", "typed 2", "done BET? 2", "line *Break*", "key Hit any key to return to system",
        "done Hit any key to return to system"}},
      {"the end of the input: the report line",
       "",
       [](Console& c) {
         try {
           c.inputNumber("BET");
         } catch (const RunError& error) {
           endWithReport(c, error);
         }
       },
       {"ask BET?", "done BET?", "line Input past end of file in module VELLAR at address *",
        "key Hit any key to return to system", "done Hit any key to return to system"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new console and listener for each case keep rows already spoken, the cursor and unread
    // keys from reaching the next one.
    test::FakeConsole fake;
    RecordingListener listener;
    fake.console.setTranscriptListener(&listener);
    fake.keys.type(c.keys);
    c.play(fake.console);
    // The loop below indexes both lists with one counter, so unequal sizes must stop here. An
    // ASSERT leaves the whole test, so later cases do not run after such a failure.
    ASSERT_EQ(listener.events.size(), c.events.size()) << testing::PrintToString(listener.events);
    for (std::size_t i = 0; i < c.events.size(); ++i) {
      // A trailing '*' stands for the rest of the line (a report's address).
      const std::string& expected = c.events[i];
      if (expected.ends_with('*')) {
        // The star itself is cut from the expected text. An event shorter than the prefix fails
        // the comparison and does not throw, since substr clamps its length.
        EXPECT_EQ(listener.events[i].substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1));
      } else {
        EXPECT_EQ(listener.events[i], expected);
      }
    }
  }
}

// Nothing the transcript does shows on the screen: with and without a listener, the game leaves the
// same cells, cursor and presents.
TEST(Transcript, ChangesNothingOnTheScreen) {
  // The script covers each wait in turn: a space for the title, x refused and 7 entered with
  // Ctrl-T in between, 8 for the second question, and a space for the closing pause.
  const auto play = [](test::FakeConsole& fake) {
    fake.keys.type(" x\r7\x14\r8\r ");
    showTitleScreen(fake.console);
    fake.console.pauseForKey();
    fake.console.inputNumber("BET");
    fake.console.inputNumber("BET");
    showClosingScreen(fake.console);
    fake.console.pauseForKey();
  };
  test::FakeConsole plain;
  play(plain);
  test::FakeConsole heard;
  RecordingListener listener;
  heard.console.setTranscriptListener(&listener);
  play(heard);
  // Without this check the comparisons below would also pass if the listener had never been
  // called.
  EXPECT_FALSE(listener.events.empty());
  EXPECT_EQ(heard.console.screen().toString(), plain.console.screen().toString());
  EXPECT_EQ(heard.console.screen().getCursor(), plain.console.screen().getCursor());
  // The counts of presents and waits catch an extra refresh or key read that leaves the final
  // cells unchanged.
  EXPECT_EQ(heard.display.presents, plain.display.presents);
  EXPECT_EQ(heard.keys.waits, plain.keys.waits);
}

}  // namespace
}  // namespace vellora
