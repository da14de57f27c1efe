#include "e2e/game_driver.h"

#include <gtest/gtest.h>

namespace vellora::e2e {

int terminalColour(int game_colour) {
  // DOS: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, then the
  // bright versions; ANSI swaps blue and red (and cyan and brown) in each half.
  static constexpr int kAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  return kAnsi[game_colour & 15];
}

Launch gameLaunch(std::optional<TimeOfDay> time) {
  Launch launch;
  launch.argv = {gamePath()};
  if (time) {
    launch.frozen_time = time->frozenClock();
  }
  return launch;
}

std::string cardRow(const std::vector<int>& values) {
  std::string row;
  for (std::size_t i = 0; i < values.size(); ++i) {
    row.resize(14 * i, ' ');
    row += " " + std::to_string(values[i]);
  }
  return row;
}

std::string labelled(std::string_view label, int value) {
  return std::string(label) + (value < 0 ? "-" : " ") + std::to_string(value < 0 ? -value : value);
}

void passTitle(PtySession& session) {
  ASSERT_TRUE(session.waitForText(22, kPausePrompt));
  session.sendKeys(" ");
  ASSERT_TRUE(session.waitForPrompt("BET? "));
}

void placeBet(PtySession& session, std::string_view bet) {
  ASSERT_TRUE(session.waitForPrompt("BET? "));
  session.sendKeys(bet);
  session.sendKeys("\r");
}

namespace {

std::vector<int> firstCards(const std::array<int, 5>& hand, int count) {
  return std::vector<int>(hand.begin(), hand.begin() + count);
}

}  // namespace

void playStandRound(PtySession& session, const Deal& deal, const StandRound& round, int credits_after) {
  const int player_total = round.player_total;
  ASSERT_TRUE(session.waitForPrompt("1.HIT   2.STAND? "));
  ASSERT_TRUE(session.waitForScreen({{1, "YOUR CARDS"},
                                     {2, cardRow(firstCards(deal.player, 2))},
                                     {3, labelled("TOTAL", player_total)},
                                     {4, "1.HIT   2.STAND?"}}));
  EXPECT_EQ(session.colourAt(1, 1), terminalColour(2));
  EXPECT_EQ(session.colourAt(2, 2), terminalColour(9));
  EXPECT_EQ(session.colourAt(3, 1), terminalColour(10));
  EXPECT_EQ(session.colourAt(4, 1), terminalColour(3));
  session.sendKeys("2\r");

  int dealer_total = deal.dealer[0];
  for (int shown = 2; shown <= round.dealer_shown; ++shown) {
    SCOPED_TRACE("the dealer's pass with " + std::to_string(shown) + " cards");
    dealer_total += deal.dealer[static_cast<std::size_t>(shown - 1)];
    std::map<int, std::string> rows = {{1, "DEALER'S CARDS"},
                                       {2, cardRow(firstCards(deal.dealer, shown))},
                                       {3, labelled("TOTAL", dealer_total)}};
    if (dealer_total < 16) {
      rows[4] = "DEALER TAKES A HIT";
      rows[5] = kPausePrompt;
      ASSERT_TRUE(session.waitForScreen(rows));
      EXPECT_EQ(session.colourAt(1, 1), terminalColour(2));
      EXPECT_EQ(session.colourAt(2, 2), terminalColour(4));
      EXPECT_EQ(session.colourAt(3, 1), terminalColour(1));
      EXPECT_EQ(session.colourAt(4, 1), terminalColour(7));
      session.sendKeys(" ");
    }
  }

  const int bells_before = session.bellCount();
  std::map<int, std::string> rows = {{1, "DEALER'S CARDS"},
                                     {2, cardRow(firstCards(deal.dealer, round.dealer_shown))},
                                     {3, labelled("TOTAL", round.dealer_total)}};
  int next_row = 4;
  int settlement_colour = 3;
  bool bell = false;
  switch (round.ending) {
    case StandEnding::fiveCardStopDealerWins:
    case StandEnding::fiveCardStopPlayerWins: {
      const bool player_wins = round.ending == StandEnding::fiveCardStopPlayerWins;
      // The stop clears the screen, prints its two lines in the colour left by the last pass, and
      // goes straight on without a pause.
      std::map<int, std::string> stop = {{1, "DEALER HAS 5 CARDS"},
                                         {2, player_wins ? "YOU WIN" : "DEALER WINS"}};
      if (credits_after > 0) {
        stop[3] = labelled("CREDITS", credits_after);
        stop[4] = "BET?";
      }
      ASSERT_TRUE(session.waitForScreen(stop));
      EXPECT_EQ(session.colourAt(1, 1), terminalColour(7));
      EXPECT_EQ(session.colourAt(2, 1), terminalColour(7));
      if (player_wins) {
        EXPECT_GT(session.bellCount(), bells_before);
      }
      return;
    }
    case StandEnding::dealerBroke:
      rows[next_row++] = "DEALER BROKE. YOU WIN.";
      settlement_colour = 7;
      bell = true;
      break;
    case StandEnding::dealerHigher:
    case StandEnding::push:
    case StandEnding::playerHigher:
      if (round.dealer_total > 16) {
        rows[next_row++] = "DEALER STANDS";
      }
      rows[next_row++] = round.ending == StandEnding::dealerHigher ? "DEALER WINS."
                         : round.ending == StandEnding::push       ? "PUSH. DEALER WINS BY DEFAULT."
                                                                   : "YOU WIN";
      break;
  }
  rows[next_row] = kPausePrompt;
  ASSERT_TRUE(session.waitForScreen(rows));
  EXPECT_EQ(session.colourAt(next_row - 1, 1), terminalColour(settlement_colour));
  if (next_row == 6) {
    EXPECT_EQ(session.colourAt(4, 1), terminalColour(7));
  }
  if (bell) {
    EXPECT_GT(session.bellCount(), bells_before);
  }
  session.sendKeys(" ");
  if (credits_after > 0) {
    // The next round's credits follow below what this one left.
    rows[next_row + 1] = labelled("CREDITS", credits_after);
    rows[next_row + 2] = "BET?";
    ASSERT_TRUE(session.waitForScreen(rows));
  }
}

}  // namespace vellora::e2e
