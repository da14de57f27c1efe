// Whole rounds of the real game in a terminal, on deals fixed by the time of day the game starts at.
// Every outcome is written down: the deal that time gives, and what each screen of the round shows.
#include <gtest/gtest.h>

#include <memory>

#include "e2e/deals.h"
#include "e2e/game_driver.h"

namespace vellora::e2e {
namespace {

// The game with its clock frozen at `time`, past the title, with 10 bet on the first round. The
// deal is checked first: a test whose written round is not what `time` deals says so.
std::unique_ptr<PtySession> betTenOnTheFirstRound(const TimeOfDay& time, const Deal& deal) {
  EXPECT_EQ(dealsAt(time, 1)[0], deal) << "the deal at " << time.text();
  if (testing::Test::HasFailure()) {
    return nullptr;
  }
  auto session = std::make_unique<PtySession>(gameLaunch(time));
  passTitle(*session);
  if (!testing::Test::HasFatalFailure()) {
    placeBet(*session, "10");
  }
  return session;
}

TEST(Deals, FollowTheGamesDealingOrder) {
  // At noon the generator draws 6, 6, 1, 4, 1, 3, 3, 1, 4, 10, alternating player and dealer.
  const std::vector<Deal> deals = dealsAt(TimeOfDay{12, 0, 0}, 1);
  EXPECT_EQ(deals[0].player, (std::array<int, 5>{6, 1, 1, 3, 4}));
  EXPECT_EQ(deals[0].dealer, (std::array<int, 5>{6, 4, 3, 1, 10}));
}

const Printed kHit{"DEALER TAKES A HIT", 7};
const Printed kStands{"DEALER STANDS", 7};
const Printed kFiveCards{"DEALER HAS 5 CARDS", 7};

struct StandCase {
  const char* name;
  TimeOfDay time;
  Deal deal;
  StandRound round;
};

// Each way a round can end after the player stands, at a time of day that deals it with no ace
// among the cards shown. A bet of 10 leaves 90 credits, and a win brings them to 110.
const StandCase kStandCases[] = {
    {"DealerBroke",
     {0, 0, 12},
     {{7, 3, 3, 1, 2}, {9, 6, 10, 9, 10}},
     {{7, 3}, 10, {{{9, 6}, 15, {kHit}}, {{9, 6, 10}, 25, {{"DEALER BROKE. YOU WIN.", 7}}}}, {}, true, 110}},
    // At exactly 16 the dealer stands without a word: the settlement follows the total directly.
    {"DealerHigher",
     {0, 0, 42},
     {{4, 2, 10, 1, 3}, {7, 7, 2, 9, 10}},
     {{4, 2}, 6, {{{7, 7}, 14, {kHit}}, {{7, 7, 2}, 16, {{"DEALER WINS.", 3}}}}, {}, false, 90}},
    {"Push",
     {0, 3, 49},
     {{9, 10, 5, 9, 4}, {2, 5, 3, 9, 10}},
     {{9, 10},
      19,
      {{{2, 5}, 7, {kHit}},
       {{2, 5, 3}, 10, {kHit}},
       {{2, 5, 3, 9}, 19, {kStands, {"PUSH. DEALER WINS BY DEFAULT.", 3}}}},
      {},
      false,
      90}},
    {"PlayerHigher",
     {0, 0, 24},
     {{9, 10, 5, 3, 6}, {4, 6, 7, 5, 9}},
     {{9, 10}, 19, {{{4, 6}, 10, {kHit}}, {{4, 6, 7}, 17, {kStands, {"YOU WIN", 3}}}}, {}, false, 110}},
    {"FiveCardStopDealerWins",
     {0, 4, 59},
     {{3, 4, 8, 9, 8}, {2, 5, 2, 3, 2}},
     {{3, 4},
      7,
      {{{2, 5}, 7, {kHit}},
       {{2, 5, 2}, 9, {kHit}},
       {{2, 5, 2, 3}, 12, {kHit}},
       {{2, 5, 2, 3, 2}, 14, {kHit}}},
      {kFiveCards, {"DEALER WINS", 7}},
      false,
      90}},
    {"FiveCardStopPlayerWins",
     {1, 27, 57},
     {{10, 7, 7, 10, 6}, {3, 2, 3, 2, 2}},
     {{10, 7},
      17,
      {{{3, 2}, 5, {kHit}},
       {{3, 2, 3}, 8, {kHit}},
       {{3, 2, 3, 2}, 10, {kHit}},
       {{3, 2, 3, 2, 2}, 12, {kHit}}},
      {kFiveCards, {"YOU WIN", 7}},
      true,
      110}},
};

void PrintTo(const StandCase& c, std::ostream* out) {
  *out << c.name << " at " << c.time.text();
}

class StandRoundEnding : public testing::TestWithParam<StandCase> {};

TEST_P(StandRoundEnding, PlaysOutAndSettles) {
  const StandCase& c = GetParam();
  SCOPED_TRACE("clock frozen at " + c.time.text());
  const std::unique_ptr<PtySession> started = betTenOnTheFirstRound(c.time, c.deal);
  ASSERT_FALSE(testing::Test::HasFailure());
  ASSERT_NO_FATAL_FAILURE(playStandRound(*started, c.round));
}

INSTANTIATE_TEST_SUITE_P(Game, StandRoundEnding, testing::ValuesIn(kStandCases),
                         [](const testing::TestParamInfo<StandCase>& info) {
                           return std::string(info.param.name);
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
  const TimeOfDay time{0, 0, 8};
  SCOPED_TRACE("clock frozen at " + time.text());
  const std::unique_ptr<PtySession> started =
      betTenOnTheFirstRound(time, {{6, 9, 7, 5, 4}, {7, 10, 2, 1, 5}});
  ASSERT_FALSE(testing::Test::HasFailure());
  PtySession& session = *started;
  ASSERT_TRUE(session.waitForPrompt("1.HIT   2.STAND? "));
  EXPECT_EQ(session.rowText(3), "TOTAL 15");
  session.sendKeys("1\r");
  ASSERT_TRUE(session.waitForText(3, "YOU BROKE"));
  EXPECT_TRUE(session.waitForScreen({{1, "YOUR CARDS"},
                                     {2, cardRow({6, 9, 7})},
                                     {3, "YOU BROKE. DEALER WINS"},
                                     {4, std::string(kPausePrompt)},
                                     {5, ""}}));
  EXPECT_EQ(session.colourAt(3, 1), terminalColour(4));
  session.sendKeys(" ");
  EXPECT_TRUE(session.waitForText(5, "CREDITS 90"));
  EXPECT_TRUE(session.waitForPrompt("BET? "));
  EXPECT_EQ(session.rowText(6), "BET?");
}

TEST(GameRound, FiveCardsWinAtOnce) {
  const TimeOfDay time{0, 0, 20};
  SCOPED_TRACE("clock frozen at " + time.text());
  const std::unique_ptr<PtySession> started = betTenOnTheFirstRound(time, {{9, 3, 2, 5, 2}, {8, 3, 8, 6, 2}});
  ASSERT_FALSE(testing::Test::HasFailure());
  PtySession& session = *started;
  // The totals of two, three and four cards, each answered with a hit; five cards make 21.
  for (const char* total : {"TOTAL 12", "TOTAL 14", "TOTAL 19"}) {
    SCOPED_TRACE(total);
    ASSERT_TRUE(session.waitFor(
        [&] { return session.rowText(3) == total && session.rowText(4) == "1.HIT   2.STAND?"; },
        "the total and the question"));
    session.sendKeys("1\r");
  }
  // The beep waits for the opening jingle to end; the pause follows it.
  ASSERT_TRUE(session.waitForText(4, kPausePrompt));
  const int bells = session.bellCount();
  EXPECT_TRUE(session.waitForScreen({{1, "YOUR CARDS"},
                                     {2, cardRow({9, 3, 2, 5, 2})},
                                     {3, "FIVE CARDS. AUTOMATIC WIN"},
                                     {4, std::string(kPausePrompt)}}));
  EXPECT_EQ(session.colourAt(3, 1), terminalColour(4));
  EXPECT_GE(bells, 1);
  session.sendKeys(" ");
  EXPECT_TRUE(session.waitForText(5, "CREDITS 110"));
}

TEST(GameRound, EveryAceIsAskedAboutOnEveryPass) {
  // An ace first, answered 1 on the first pass; a hit; answered 11 on the second, which busts.
  const TimeOfDay time{0, 0, 9};
  SCOPED_TRACE("clock frozen at " + time.text());
  const std::string ace_question = "YOU HAVE AN ACE. 1 OR 11? ";

  const std::unique_ptr<PtySession> started = betTenOnTheFirstRound(time, {{1, 2, 9, 4, 6}, {5, 7, 7, 6, 4}});
  ASSERT_FALSE(testing::Test::HasFailure());
  PtySession& session = *started;
  ASSERT_TRUE(session.waitForPrompt(ace_question));
  EXPECT_EQ(session.lastUsedRow(), 3);
  EXPECT_EQ(session.colourAt(3, 1), terminalColour(5));
  session.sendKeys("1\r");
  ASSERT_TRUE(session.waitForPrompt("1.HIT   2.STAND? "));
  EXPECT_EQ(session.rowText(4), "TOTAL 3");
  session.sendKeys("1\r");
  ASSERT_TRUE(session.waitFor([&] { return session.rowText(2) == cardRow({1, 2, 9}); }, "the second pass"));
  ASSERT_TRUE(session.waitForPrompt(ace_question));
  EXPECT_EQ(session.lastUsedRow(), 3);
  session.sendKeys("11\r");
  ASSERT_TRUE(session.waitForText(4, "YOU BROKE"));
  EXPECT_TRUE(session.waitForScreen({{1, "YOUR CARDS"},
                                     {2, cardRow({1, 2, 9})},
                                     {3, ace_question + "11"},
                                     {4, "YOU BROKE. DEALER WINS"},
                                     {5, std::string(kPausePrompt)}}));
  EXPECT_GE(session.bellCount(), 2);
}

}  // namespace
}  // namespace vellora::e2e
