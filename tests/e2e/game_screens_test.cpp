// The title screen, a whole game down to the closing screen, and a terminal too small at start.
#include <gtest/gtest.h>
#include <signal.h>

#include "e2e/deals.h"
#include "e2e/game_driver.h"

namespace vellora::e2e {
namespace {

// The count must not be negative: the cast would turn it into a huge size and the string
// constructor would throw.
std::string spaces(int count) {
  return std::string(static_cast<std::size_t>(count), ' ');
}

TEST(GameScreens, TitleScreen) {
  PtySession session(gameLaunch());
  // Everything below reads the finished screen, so the test stops here if the prompt never comes.
  ASSERT_TRUE(session.waitForText(22, kPausePrompt));
  EXPECT_TRUE(session.altScreen());
  // Rows 2 to 11, 16 and 17 are left out of this list, as they are checked on their own below.
  EXPECT_TRUE(session.waitForScreen({{1, ""},
                                     {12, ""},
                                     {13, ""},
                                     {14, spaces(26) + "VELLORA III for DOS"},
                                     {15, ""},
                                     {18, ""},
                                     {19, spaces(27) + "Beta Testing provided by"},
                                     {20, spaces(27) + "Marrowind"},
                                     {21, ""},
                                     {22, std::string(kPausePrompt)}}));
  // The logo: ten rows of the two shade glyphs on spaces, in red, slanting from column 25.
  bool light = false;
  bool medium = false;
  for (int row = 2; row <= 11; ++row) {
    SCOPED_TRACE("logo row " + std::to_string(row));
    EXPECT_FALSE(session.rowText(row).empty());
    for (int col = 1; col <= 80; ++col) {
      const std::string glyph = session.charAt(row, col);
      // Cells without a glyph carry no colour worth checking, so only drawn cells reach the checks
      // below.
      if (glyph.empty() || glyph == " ") {
        continue;
      }
      light = light || glyph == "░";
      medium = medium || glyph == "▒";
      EXPECT_TRUE(glyph == "░" || glyph == "▒") << "column " << col << ": " << glyph;
      EXPECT_EQ(session.colourAt(row, col), terminalColour(4)) << "column " << col;
      EXPECT_LE(col, 64);
    }
  }
  // The loop would also pass for a logo in one shade only, so both must have turned up somewhere.
  EXPECT_TRUE(light && medium);
  // String offsets count from 0 and screen columns from 1, so offset 24 is column 25. This works
  // on bytes because only single-byte spaces come before the first glyph.
  EXPECT_EQ(session.rowText(2).find_first_not_of(' '), 24u);
  EXPECT_EQ(session.colourAt(14, 27), terminalColour(4));
  // The version and created-by lines, in green; the credits for testing in cyan.
  EXPECT_EQ(session.rowText(16).find_first_not_of(' '), 19u);
  EXPECT_EQ(session.rowText(17).find_first_not_of(' '), 24u);
  // Row 16 begins at offset 19, so its first character is in column 20; the colour checks after it
  // follow the same step of one.
  EXPECT_EQ(session.colourAt(16, 20), terminalColour(2));
  EXPECT_EQ(session.colourAt(17, 25), terminalColour(2));
  EXPECT_EQ(session.colourAt(19, 28), terminalColour(3));
  EXPECT_EQ(session.colourAt(22, 1), terminalColour(7));

  session.sendKeys("x");
  ASSERT_TRUE(session.waitForPrompt("BET? "));
  // Row 14 held the game's name on the title, so finding it blank shows that the title was cleared
  // and not just written over at the top.
  EXPECT_TRUE(session.waitForScreen({{1, "CREDITS 100"}, {2, "BET?"}, {3, ""}, {14, ""}}));
  EXPECT_EQ(session.colourAt(1, 1), terminalColour(3));
  EXPECT_EQ(session.colourAt(2, 1), terminalColour(3));
}

TEST(GameScreens, WholeGameDownToTheClosingScreen) {
  // A win that doubles the credits, then a loss of everything.
  const TimeOfDay time{0, 1, 46};
  SCOPED_TRACE("clock frozen at " + time.text());
  const std::vector<Deal> deals = {{{5, 3, 5, 1, 2}, {7, 7, 10, 7, 1}}, {{2, 6, 9, 9, 8}, {7, 6, 7, 6, 6}}};
  // The rounds below are written out by hand for exactly these cards. If the frozen time gave
  // other deals, the later failures would be misleading, so the test stops here.
  ASSERT_EQ(dealsAt(time, 2), deals);
  // The player stands on 5 + 3 = 8. The dealer has 7 + 7 = 14 and takes a hit, and the 10 makes
  // 24, which is over 21. The bet of 100 is won, so 100 credits become 200.
  const StandRound dealer_breaks{
      {5, 3},
      8,
      {{{7, 7}, 14, {{"DEALER TAKES A HIT", 7}}}, {{7, 7, 10}, 24, {{"DEALER BROKE. YOU WIN.", 7}}}},
      {},
      true,
      200};
  // The player stands on 2 + 6 = 8. The dealer goes from 7 + 6 = 13 to 20 with another 7, stands
  // and wins. The bet of 200 is all the credits there are, which leaves 0 and ends the game.
  const StandRound dealer_higher{{2, 6},
                                 8,
                                 {{{7, 6}, 13, {{"DEALER TAKES A HIT", 7}}},
                                  {{7, 6, 7}, 20, {{"DEALER STANDS", 7}, {"DEALER WINS.", 3}}}},
                                 {},
                                 false,
                                 0};

  // The launch takes the same time as dealsAt above, which is what ties the game's cards to the
  // expected ones.
  PtySession session(gameLaunch(time));
  // A fatal failure inside a helper only returns from that helper; the wrapper makes it end the
  // test as well.
  ASSERT_NO_FATAL_FAILURE(passTitle(session));
  placeBet(session, "100");
  ASSERT_NO_FATAL_FAILURE(playStandRound(session, dealer_breaks));
  placeBet(session, "200");
  ASSERT_NO_FATAL_FAILURE(playStandRound(session, dealer_higher));

  ASSERT_TRUE(session.waitForText(14, "YOU HAVE BEEN KICKED OFF THE TABLE"));
  // Rows 27 and 28 are copied from the screen below, so the test first waits for the prompt under
  // them.
  ASSERT_TRUE(session.waitForText(29, kPausePrompt));
  std::map<int, std::string> closing;
  // All 30 rows start out as blank and the ones with text are then filled in, so anything left
  // over from the last round makes the comparison fail.
  for (int row = 1; row <= 30; ++row) {
    closing[row] = "";
  }
  closing[14] = spaces(19) + "YOU HAVE BEEN KICKED OFF THE TABLE";
  closing[15] = spaces(24) + "THANK YOU FOR PLAYING";
  closing[26] = spaces(44) + "VELLORA v3.00";
  closing[27] = session.rowText(27);  // the copyright and programmed-by texts are the game's own
  closing[28] = session.rowText(28);
  closing[29] = kPausePrompt;
  EXPECT_TRUE(session.waitForScreen(closing));
  // The copied rows match themselves in the comparison above, so their indent and colour are what
  // is really checked here.
  EXPECT_EQ(session.rowText(27).find_first_not_of(' '), 44u);
  EXPECT_EQ(session.rowText(28).find_first_not_of(' '), 44u);
  EXPECT_EQ(session.colourAt(14, 20), terminalColour(9));
  EXPECT_EQ(session.colourAt(15, 25), terminalColour(9));
  EXPECT_EQ(session.colourAt(26, 45), terminalColour(3));
  EXPECT_EQ(session.colourAt(27, 45), terminalColour(4));
  EXPECT_EQ(session.colourAt(28, 45), terminalColour(2));

  session.sendKeys(" ");
  const ExitStatus status = session.waitExit();
  ASSERT_TRUE(status.exited);
  EXPECT_EQ(status.code, 0);
  EXPECT_FALSE(status.by_signal);
  // Back on the main screen, which the game never wrote to, and with no report.
  EXPECT_FALSE(session.altScreen());
  for (int row = 1; row <= 30; ++row) {
    EXPECT_EQ(session.rowText(row), "") << session.screenDump();
  }
  // A game played to its end closes after its own pause, without the end-of-run prompt.
  EXPECT_EQ(session.output().find(kEndPrompt), std::string::npos);
  EXPECT_TRUE(sameModes(session.modesAtStart(), session.modesNow()));
}

TEST(GameScreens, WaitsForTheTerminalToGrow) {
  Launch launch = gameLaunch();
  // Both sides are below the 30 rows and 80 columns that the game is given later.
  launch.rows = 20;
  launch.cols = 70;
  PtySession session(launch);
  // A word about the size the game needs, and nothing of the game yet.
  ASSERT_TRUE(session.waitFor(
      [&] {
        std::string text;
        // The line feed after each row keeps digits at the end of one row and the start of the
        // next from reading as one number.
        for (int row = 1; row <= 20; ++row) {
          text += session.rowText(row) + "\n";
        }
        return text.find("80") != std::string::npos && text.find("30") != std::string::npos;
      },
      "a notice of the size needed"));
  // This searches the output so far and not only the screen, so a title drawn and then wiped would
  // be found too.
  EXPECT_EQ(session.output().find("VELLORA III"), std::string::npos) << session.screenDump();
  session.resize(30, 80);
  ASSERT_TRUE(session.waitForText(14, "VELLORA III for DOS"));
  EXPECT_TRUE(session.waitForText(22, kPausePrompt));
  session.sendSignal(SIGTERM);
  // SIGTERM is 15, so the expected code is 143.
  EXPECT_EQ(session.waitExit(1s).code, 128 + SIGTERM);
  EXPECT_TRUE(sameModes(session.modesAtStart(), session.modesNow()));
}

}  // namespace
}  // namespace vellora::e2e
