// Whole rounds of the real game in a terminal, on deals picked with the game's own generator.
#include <gtest/gtest.h>

#include <memory>

#include "e2e/deals.h"
#include "e2e/game_driver.h"

namespace vellora::e2e {

std::string endingName(StandEnding ending) {
  switch (ending) {
    case StandEnding::dealerBroke:
      return "DealerBroke";
    case StandEnding::dealerHigher:
      return "DealerHigher";
    case StandEnding::push:
      return "Push";
    case StandEnding::playerHigher:
      return "PlayerHigher";
    case StandEnding::fiveCardStopDealerWins:
      return "FiveCardStopDealerWins";
    case StandEnding::fiveCardStopPlayerWins:
      return "FiveCardStopPlayerWins";
  }
  return "?";
}

// The game with its clock frozen at `time`, past the title, with 10 bet on the first round.
std::unique_ptr<PtySession> betTenOnTheFirstRound(const TimeOfDay& time) {
  auto session = std::make_unique<PtySession>(gameLaunch(time));
  passTitle(*session);
  if (!testing::Test::HasFatalFailure()) {
    placeBet(*session, "10");
  }
  return session;
}

void PrintTo(StandEnding ending, std::ostream* out) {
  *out << endingName(ending);
}

namespace {

TEST(Deals, FollowTheGamesDealingOrder) {
  // At noon the generator draws 6, 6, 1, 4, 1, 3, 3, 1, 4, 10, alternating player and dealer.
  const std::vector<Deal> deals = dealsAt(TimeOfDay{12, 0, 0}, 1);
  EXPECT_EQ(deals[0].player, (std::array<int, 5>{6, 1, 1, 3, 4}));
  EXPECT_EQ(deals[0].dealer, (std::array<int, 5>{6, 4, 3, 1, 10}));
}

TEST(Deals, StandOutcomeFollowsTheDealersRule) {
  struct Case {
    std::array<int, 5> player;
    std::array<int, 5> dealer;
    std::optional<StandEnding> ending;
    int dealer_shown;
  };
  const Case cases[] = {
      {{10, 5, 1, 1, 1}, {10, 6, 5, 5, 5}, StandEnding::dealerHigher, 2},  // 16 stands
      {{10, 8, 1, 1, 1}, {10, 5, 9, 5, 5}, StandEnding::dealerBroke, 3},
      {{10, 9, 1, 1, 1}, {9, 5, 5, 2, 2}, StandEnding::push, 3},
      {{10, 10, 1, 1, 1}, {2, 3, 2, 3, 4}, StandEnding::fiveCardStopPlayerWins, 5},
      {{2, 3, 1, 1, 1}, {2, 3, 2, 3, 4}, StandEnding::fiveCardStopDealerWins, 5},
      {{1, 3, 5, 5, 5}, {10, 10, 5, 5, 5}, std::nullopt, 0},              // the player's ace
      {{5, 3, 5, 5, 5}, {10, 1, 5, 5, 5}, std::nullopt, 0},               // the dealer's ace is shown
      {{5, 3, 5, 5, 5}, {10, 7, 1, 5, 5}, StandEnding::dealerHigher, 2},  // never shown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.dealer));
    const std::optional<StandRound> round = standWithoutAces(Deal{c.player, c.dealer});
    ASSERT_EQ(round.has_value(), c.ending.has_value());
    if (round) {
      EXPECT_EQ(round->ending, *c.ending);
      EXPECT_EQ(round->dealer_shown, c.dealer_shown);
    }
  }
}

bool playerWins(StandEnding ending) {
  return ending == StandEnding::dealerBroke || ending == StandEnding::playerHigher ||
         ending == StandEnding::fiveCardStopPlayerWins;
}

class StandRoundEnding : public testing::TestWithParam<StandEnding> {};

TEST_P(StandRoundEnding, PlaysOutAndSettles) {
  const StandEnding wanted = GetParam();
  const std::optional<TimeOfDay> time = findTime(1, [&](const std::vector<Deal>& deals) {
    const std::optional<StandRound> round = standWithoutAces(deals[0]);
    return round && round->ending == wanted;
  });
  if (!time) {
    GTEST_SKIP() << "no second of the day deals this ending";
  }
  SCOPED_TRACE("clock frozen at " + time->text());
  const Deal deal = dealsAt(*time, 1)[0];
  const StandRound round = *standWithoutAces(deal);

  const std::unique_ptr<PtySession> started = betTenOnTheFirstRound(*time);
  ASSERT_FALSE(testing::Test::HasFatalFailure());
  PtySession& session = *started;
  ASSERT_NO_FATAL_FAILURE(playStandRound(session, deal, round, playerWins(wanted) ? 110 : 90));
}

INSTANTIATE_TEST_SUITE_P(Game, StandRoundEnding,
                         testing::Values(StandEnding::dealerBroke, StandEnding::dealerHigher,
                                         StandEnding::push, StandEnding::playerHigher,
                                         StandEnding::fiveCardStopDealerWins,
                                         StandEnding::fiveCardStopPlayerWins),
                         [](const testing::TestParamInfo<StandEnding>& info) {
                           return endingName(info.param);
                         });

TEST(GameRound, BetsThatAreAskedAgain) {
  // A bet above the credits goes back to the credits line without a word; a line that is not a
  // number is refused by the question itself.
  PtySession session(gameLaunch());
  ASSERT_NO_FATAL_FAILURE(passTitle(session));
  placeBet(session, "101");
  ASSERT_TRUE(session.waitForScreen({{1, "CREDITS 100"}, {2, "BET? 101"}, {3, "CREDITS 100"}, {4, "BET?"}}));
  placeBet(session, "ten");
  ASSERT_TRUE(
      session.waitForScreen({{4, "BET? ten"}, {5, ""}, {6, "Redo from start"}, {7, "BET?"}, {8, ""}}));
  EXPECT_EQ(session.colourAt(6, 1), terminalColour(3));
}

TEST(GameRound, HitIntoABust) {
  const std::optional<TimeOfDay> time = findTime(1, [](const std::vector<Deal>& deals) {
    const std::optional<int> total = playerTotalWithoutAces(deals[0], 3);
    return total && *total > 21;
  });
  ASSERT_TRUE(time);
  SCOPED_TRACE("clock frozen at " + time->text());
  const Deal deal = dealsAt(*time, 1)[0];

  const std::unique_ptr<PtySession> started = betTenOnTheFirstRound(*time);
  ASSERT_FALSE(testing::Test::HasFatalFailure());
  PtySession& session = *started;
  ASSERT_TRUE(session.waitForPrompt("1.HIT   2.STAND? "));
  session.sendKeys("1\r");
  ASSERT_TRUE(session.waitForText(3, "YOU BROKE"));
  EXPECT_TRUE(session.waitForScreen({{1, "YOUR CARDS"},
                                     {2, cardRow({deal.player[0], deal.player[1], deal.player[2]})},
                                     {3, "YOU BROKE. DEALER WINS"},
                                     {4, std::string(kPausePrompt)},
                                     {5, ""}}));
  EXPECT_EQ(session.colourAt(3, 1), terminalColour(4));
  session.sendKeys(" ");
  EXPECT_TRUE(session.waitForText(5, labelled("CREDITS", 90)));
  EXPECT_TRUE(session.waitForPrompt("BET? "));
  EXPECT_EQ(session.rowText(6), "BET?");
}

TEST(GameRound, FiveCardsWinAtOnce) {
  const std::optional<TimeOfDay> time = findTime(1, [](const std::vector<Deal>& deals) {
    const std::optional<int> total = playerTotalWithoutAces(deals[0], 5);
    return total && *total <= 21;
  });
  ASSERT_TRUE(time);
  SCOPED_TRACE("clock frozen at " + time->text());
  const Deal deal = dealsAt(*time, 1)[0];

  const std::unique_ptr<PtySession> started = betTenOnTheFirstRound(*time);
  ASSERT_FALSE(testing::Test::HasFatalFailure());
  PtySession& session = *started;
  int total = deal.player[0];
  for (int shown = 2; shown <= 4; ++shown) {
    SCOPED_TRACE(std::to_string(shown) + " cards shown");
    total += deal.player[static_cast<std::size_t>(shown - 1)];
    ASSERT_TRUE(session.waitFor(
        [&] {
          return session.rowText(3) == labelled("TOTAL", total) && session.rowText(4) == "1.HIT   2.STAND?";
        },
        "the total and the question"));
    session.sendKeys("1\r");
  }
  // The beep waits for the opening jingle to end; the pause follows it.
  ASSERT_TRUE(session.waitForText(4, kPausePrompt));
  const int bells = session.bellCount();
  EXPECT_TRUE(session.waitForScreen({{1, "YOUR CARDS"},
                                     {2, cardRow(std::vector<int>(deal.player.begin(), deal.player.end()))},
                                     {3, "FIVE CARDS. AUTOMATIC WIN"},
                                     {4, std::string(kPausePrompt)}}));
  EXPECT_EQ(session.colourAt(3, 1), terminalColour(4));
  EXPECT_GE(bells, 1);
  session.sendKeys(" ");
  EXPECT_TRUE(session.waitForText(5, labelled("CREDITS", 110)));
}

TEST(GameRound, EveryAceIsAskedAboutOnEveryPass) {
  // An ace first, answered 1 on the first pass; a hit; answered 11 on the second, which busts.
  const std::optional<TimeOfDay> time = findTime(1, [](const std::vector<Deal>& deals) {
    const Deal& d = deals[0];
    return d.player[0] == 1 && d.player[1] != 1 && d.player[2] != 1 && 11 + d.player[1] + d.player[2] > 21;
  });
  ASSERT_TRUE(time);
  SCOPED_TRACE("clock frozen at " + time->text());
  const Deal deal = dealsAt(*time, 1)[0];
  const std::string ace_question = "YOU HAVE AN ACE. 1 OR 11? ";

  const std::unique_ptr<PtySession> started = betTenOnTheFirstRound(*time);
  ASSERT_FALSE(testing::Test::HasFatalFailure());
  PtySession& session = *started;
  ASSERT_TRUE(session.waitForPrompt(ace_question));
  EXPECT_EQ(session.lastUsedRow(), 3);
  EXPECT_EQ(session.colourAt(3, 1), terminalColour(5));
  session.sendKeys("1\r");
  ASSERT_TRUE(session.waitForPrompt("1.HIT   2.STAND? "));
  EXPECT_EQ(session.rowText(4), labelled("TOTAL", 1 + deal.player[1]));
  session.sendKeys("1\r");
  ASSERT_TRUE(session.waitFor(
      [&] {
        return session.rowText(2) == cardRow({1, deal.player[1], deal.player[2]});
      },
      "the second pass"));
  ASSERT_TRUE(session.waitForPrompt(ace_question));
  EXPECT_EQ(session.lastUsedRow(), 3);
  session.sendKeys("11\r");
  ASSERT_TRUE(session.waitForText(4, "YOU BROKE"));
  EXPECT_TRUE(session.waitForScreen({{1, "YOUR CARDS"},
                                     {2, cardRow({1, deal.player[1], deal.player[2]})},
                                     {3, ace_question + "11"},
                                     {4, "YOU BROKE. DEALER WINS"},
                                     {5, std::string(kPausePrompt)}}));
  EXPECT_GE(session.bellCount(), 2);
}

}  // namespace
}  // namespace vellora::e2e
