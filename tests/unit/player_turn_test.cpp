/*
 * Plays whole player turns at blackjack against a scripted keyboard and a fake screen. Each case
 * sets up five cards and the money, types every answer in advance, then compares the return value,
 * the changed GameState, the bells and the last screen. A turn runs in passes: one more card is
 * shown, each ace shown is asked about, and the total leads to a bust, a win with five cards, or
 * the question to hit or stand.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "game/game.h"
#include "support/fakes.h"
#include "support/screen_lines.h"

namespace vellora {
namespace {

using test::cardRow;
using test::expectScreen;
using test::Line;

// These strings must stand before cases, whose rows are built from them: objects in one file are
// initialised in the order they are written.
const std::string kPause = "Press any key to continue . . .";
// The questions end in a space because the typed answer is shown right after them: kHitStand + "2"
// is the whole row. The pause text stands alone, as its key is not shown.
const std::string kAce = "YOU HAVE AN ACE. 1 OR 11? ";
const std::string kHitStand = "1.HIT   2.STAND? ";

// One turn from its first pass to its end. The screen can differ from cards_after, because the
// card row is drawn before the ace is asked about: an ace answered 11 on the last pass can still
// read " 1" there.
struct Case {
  const char* name;
  std::array<Real, 5> cards;
  // Answers end in \r; the closing x in some rows is the key for the pause after a bust or a win.
  // In "\r1.5\r3\rx" an empty line, 1.5 and 3 are three hits.
  const char* typed;  // every answer and one key per pause
  // True only when the player stands; a bust and a win with five cards both end the turn with
  // false.
  bool stands;
  Real shown;
  Real total;
  Real credits;  // 80 before the turn; a win adds the payout of 40
  std::array<Real, 5> cards_after;
  // One for each ace question and one for the win with five cards: the last case asks seven times
  // and wins, which makes 8.
  int bells;
  std::vector<Line> screen;  // the last pass
};

const Case cases[] = {
    {"stand on the first pass",
     {10, 7, 5, 5, 5},
     "2\r",
     true,
     2,
     17,
     80,
     {10, 7, 5, 5, 5},
     0,
     {{1, "YOUR CARDS", 2}, {2, cardRow({" 10", " 7"}), 9}, {3, "TOTAL 17", 10}, {4, kHitStand + "2", 3}}},
    {"21 with two cards is no blackjack",
     {10, 10, 1, 5, 5},
     "2\r",
     true,
     2,
     20,
     80,
     {10, 10, 1, 5, 5},
     0,
     {{1, "YOUR CARDS", 2}, {2, cardRow({" 10", " 10"}), 9}, {3, "TOTAL 20", 10}, {4, kHitStand + "2", 3}}},
    {"a hit then a bust",
     {10, 5, 9, 2, 2},
     "1\rx",
     false,
     3,
     24,
     80,
     {10, 5, 9, 2, 2},
     0,
     {{1, "YOUR CARDS", 2},
      {2, cardRow({" 10", " 5", " 9"}), 9},
      {3, "YOU BROKE. DEALER WINS", 4},
      {4, kPause}}},
    {"every answer but 2 is a hit",
     {2, 3, 4, 10, 2},
     "\r1.5\r3\rx",
     false,
     5,
     21,
     120,
     {2, 3, 4, 10, 2},
     1,
     {{1, "YOUR CARDS", 2},
      {2, cardRow({" 2", " 3", " 4", " 10", " 2"}), 9},
      {3, "FIVE CARDS. AUTOMATIC WIN", 4},
      {4, kPause}}},
    {"five cards over 21 are bust",
     {2, 3, 4, 10, 5},
     "1\r1\r1\rx",
     false,
     5,
     24,
     80,
     {2, 3, 4, 10, 5},
     0,
     {{1, "YOUR CARDS", 2},
      {2, cardRow({" 2", " 3", " 4", " 10", " 5"}), 9},
      {3, "YOU BROKE. DEALER WINS", 4},
      {4, kPause}}},
    {"five cards win whatever the total",
     {2, 2, 3, 4, 5},
     "1\r1\r1\rx",
     false,
     5,
     16,
     120,
     {2, 2, 3, 4, 5},
     1,
     {{1, "YOUR CARDS", 2},
      {2, cardRow({" 2", " 2", " 3", " 4", " 5"}), 9},
      {3, "FIVE CARDS. AUTOMATIC WIN", 4},
      {4, kPause}}},
    {"an ace answered 1",
     {1, 9, 5, 5, 5},
     "1\r2\r",
     true,
     2,
     10,
     80,
     {1, 9, 5, 5, 5},
     1,
     {{1, "YOUR CARDS", 2},
      {2, cardRow({" 1", " 9"}), 9},
      {3, kAce + "1", 5},
      {4, "TOTAL 10", 10},
      {5, kHitStand + "2", 3}}},
    {"an ace answered 11",
     {1, 9, 5, 5, 5},
     "11\r2\r",
     true,
     2,
     20,
     80,
     {11, 9, 5, 5, 5},
     1,
     {{1, "YOUR CARDS", 2},
      {2, cardRow({" 1", " 9"}), 9},
      {3, kAce + "11", 5},
      {4, "TOTAL 20", 10},
      {5, kHitStand + "2", 3}}},
    // The next pass shows the ace as 11 and asks again; 11 again busts at once.
    {"an ace asked again on every pass",
     {1, 9, 5, 5, 5},
     "11\r1\r11\rx",
     false,
     3,
     25,
     80,
     {11, 9, 5, 5, 5},
     2,
     {{1, "YOUR CARDS", 2},
      {2, cardRow({" 11", " 9", " 5"}), 9},
      {3, kAce + "11", 5},
      {4, "YOU BROKE. DEALER WINS", 4},
      {5, kPause}}},
    {"an ace answered 11 can go back to 1",
     {1, 9, 5, 5, 5},
     "11\r1\r1\r2\r",
     true,
     3,
     15,
     80,
     {1, 9, 5, 5, 5},
     2,
     {{1, "YOUR CARDS", 2},
      {2, cardRow({" 11", " 9", " 5"}), 9},
      {3, kAce + "1", 5},
      {4, "TOTAL 15", 10},
      {5, kHitStand + "2", 3}}},
    {"another answer shows one more card",
     {1, 9, 3, 5, 5},
     "5\r1\r2\r",
     true,
     3,
     13,
     80,
     {1, 9, 3, 5, 5},
     2,
     {{1, "YOUR CARDS", 2},
      {2, cardRow({" 1", " 9", " 3"}), 9},
      {3, kAce + "1", 5},
      {4, "TOTAL 13", 10},
      {5, kHitStand + "2", 3}}},
    // The first ace keeps its 11 when the second is answered 0; both are asked again.
    {"two aces, one answered 0",
     {1, 1, 5, 5, 5},
     "11\r0\r1\r1\r2\r",
     true,
     3,
     7,
     80,
     {1, 1, 5, 5, 5},
     4,
     {{1, "YOUR CARDS", 2},
      {2, cardRow({" 11", " 1", " 5"}), 9},
      {3, kAce + "1", 5},
      {4, kAce + "1", 5},
      {5, "TOTAL 7", 10},
      {6, kHitStand + "2", 3}}},
    // With five cards shown there is no sixth: the same five are shown and every ace asked again.
    {"another answer with five cards shown",
     {1, 2, 2, 3, 1},
     "1\r1\r1\r1\r1\r1\r1\r7\r1\r1\rx",
     false,
     5,
     9,
     120,
     {1, 2, 2, 3, 1},
     8,
     {{1, "YOUR CARDS", 2},
      {2, cardRow({" 1", " 2", " 2", " 3", " 1"}), 9},
      {3, kAce + "1", 5},
      {4, kAce + "1", 5},
      {5, "FIVE CARDS. AUTOMATIC WIN", 4},
      {6, kPause}}},
};

TEST(PlayerTurn, PlaysPassesToTheirEnd) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeConsole fake;
    fake.keys.type(c.typed);
    GameState state;
    state.credits = 80;
    state.bet = 20;
    state.payout = 40;
    state.playerCards = c.cards;
    // One card counts as shown at the start, so the first pass shows two.
    state.playerShown = 1;

    EXPECT_EQ(playerTurn(fake.console, state), c.stands);
    EXPECT_EQ(state.playerShown, c.shown);
    EXPECT_EQ(state.playerTotal, c.total);
    // A bust leaves the 80 as it was: the turn does not take the bet off, it only adds the payout
    // to a win, 80 + 40 = 120.
    EXPECT_EQ(state.credits, c.credits);
    EXPECT_EQ(state.playerCards, c.cards_after);
    EXPECT_EQ(fake.display.bells, c.bells);
    // Leftover keys would mean that the turn asked fewer questions than the case expects.
    EXPECT_TRUE(fake.keys.keys.empty()) << "answers left over";
    expectScreen(fake.console.screen(), c.screen);
  }
}

// The turn stores the answers it was given, and only asks when a slot holds an ace.
TEST(PlayerTurn, KeepsTheLastAnswers) {
  test::FakeConsole fake;
  // The first pass makes 4 + 11 = 15, and the answer 3 hits. The second adds the 2, asks about the
  // ace again and makes 4 + 11 + 2 = 17, where 2 stands.
  fake.keys.type("11\r3\r11\r2\r");
  GameState state;
  state.playerCards = {4, 1, 2, 9, 9};
  state.playerShown = 1;
  state.aceAnswer = 7;  // a stale answer that a card that is no ace must not look at

  EXPECT_TRUE(playerTurn(fake.console, state));
  EXPECT_EQ(state.aceAnswer, 11);
  EXPECT_EQ(state.hitStandAnswer, 2);
  EXPECT_EQ(state.playerTotal, 17);
  EXPECT_EQ(fake.display.bells, 2);
}

}  // namespace
}  // namespace vellora
