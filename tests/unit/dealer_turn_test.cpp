/*
 * Runs dealerTurn on prepared hands against a fake console and compares what it leaves behind: the
 * state, the screen, the bells and the number of key waits. The turn is a series of passes. A pass
 * shows one more card, totals the cards shown and waits for a key, until the dealer stands, goes
 * broke or runs past the fifth card. One table drives the round's outcomes, while separate tests
 * cover the bare rule on totals, the moment of the low tone and the cursor after a five-card stop.
 * Keys are scripted before the turn starts, because the turn itself waits for them.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/rules.h"
#include "support/fakes.h"
#include "support/screen_lines.h"

namespace vellora {
namespace {

using test::cardRow;
using test::expectScreen;
using test::Line;
using test::trimmedRow;

const std::string kPause = "Press any key to continue . . .";

// One hand played from its second card to the end of the round, with the state and output expected
// afterwards.
struct Case {
  const char* name;
  std::array<Real, 5> cards;
  Real player_total;
  int pauses;  // keys to type, one per pause
  // Starts at 1 and grows by one per pass. A five-card stop leaves 6, one more than the cards
  // there are, because the stop comes in the pass after the fifth card.
  Real shown;
  // The total as last added up, before any promotion made in that same pass. The hand 1, 2, 3, 2,
  // 2 ends with 10 here although its ace already reads 11.
  Real total;
  Real credits;  // 80 before the turn; a win adds the payout of 40
  // A promotion is written back into the hand, so a changed ace shows up here as 11.
  std::array<Real, 5> cards_after;
  int bells;
  std::vector<Line> screen;  // the last pass
};

// Aces explain the less obvious totals. They turn into 11 only when a pass adds up to exactly 10,
// and the new value counts from the next pass. With 1, 1, 8, 2 the passes give 2, then 10, which
// promotes both aces, then 11 + 11 + 8 + 2 = 32 and the dealer is broke. With 1, 5, 10 the totals
// are 6 and 16, so the ace stays 1.
const Case cases[] = {
    {"five-card stop, dealer not below",
     {2, 2, 3, 3, 4},
     14,
     4,
     6,
     14,
     80,
     {2, 2, 3, 3, 4},
     0,
     {{1, "DEALER HAS 5 CARDS", 7}, {2, "DEALER WINS", 7}}},
    // The ace promoted in the fifth card's pass does not reach the total that the stop compares.
    {"five-card stop after a promotion",
     {1, 2, 3, 2, 2},
     14,
     4,
     6,
     10,
     120,
     {11, 2, 3, 2, 2},
     1,
     {{1, "DEALER HAS 5 CARDS", 7}, {2, "YOU WIN", 7}}},
    {"five-card stop, dealer below",
     {2, 2, 3, 3, 4},
     18,
     4,
     6,
     14,
     120,
     {2, 2, 3, 3, 4},
     1,
     {{1, "DEALER HAS 5 CARDS", 7}, {2, "YOU WIN", 7}}},
    {"dealer broke",
     {10, 5, 9, 2, 2},
     20,
     2,
     3,
     24,
     120,
     {10, 5, 9, 2, 2},
     1,
     {{1, "DEALER'S CARDS", 2},
      {2, cardRow({" 10", " 5", " 9"}), 4},
      {3, "TOTAL 24", 1},
      {4, "DEALER BROKE. YOU WIN.", 7},
      {5, kPause}}},
    {"dealer higher",
     {10, 9, 2, 2, 2},
     18,
     1,
     2,
     19,
     80,
     {10, 9, 2, 2, 2},
     0,
     {{1, "DEALER'S CARDS", 2},
      {2, cardRow({" 10", " 9"}), 4},
      {3, "TOTAL 19", 1},
      {4, "DEALER STANDS", 7},
      {5, "DEALER WINS.", 3},
      {6, kPause}}},
    {"push",
     {10, 8, 2, 2, 2},
     18,
     1,
     2,
     18,
     80,
     {10, 8, 2, 2, 2},
     0,
     {{1, "DEALER'S CARDS", 2},
      {2, cardRow({" 10", " 8"}), 4},
      {3, "TOTAL 18", 1},
      {4, "DEALER STANDS", 7},
      {5, "PUSH. DEALER WINS BY DEFAULT.", 3},
      {6, kPause}}},
    {"push at 21",
     {10, 1, 10, 2, 2},
     21,
     2,
     3,
     21,
     80,
     {10, 1, 10, 2, 2},
     0,
     {{1, "DEALER'S CARDS", 2},
      {2, cardRow({" 10", " 1", " 10"}), 4},
      {3, "TOTAL 21", 1},
      {4, "DEALER STANDS", 7},
      {5, "PUSH. DEALER WINS BY DEFAULT.", 3},
      {6, kPause}}},
    {"dealer lower",
     {10, 7, 2, 2, 2},
     18,
     1,
     2,
     17,
     120,
     {10, 7, 2, 2, 2},
     0,
     {{1, "DEALER'S CARDS", 2},
      {2, cardRow({" 10", " 7"}), 4},
      {3, "TOTAL 17", 1},
      {4, "DEALER STANDS", 7},
      {5, "YOU WIN", 3},
      {6, kPause}}},
    {"16 stands without a word",
     {10, 6, 2, 2, 2},
     18,
     1,
     2,
     16,
     120,
     {10, 6, 2, 2, 2},
     0,
     {{1, "DEALER'S CARDS", 2},
      {2, cardRow({" 10", " 6"}), 4},
      {3, "TOTAL 16", 1},
      {4, "YOU WIN", 3},
      {5, kPause}}},
    {"16 beats 15",
     {10, 6, 2, 2, 2},
     15,
     1,
     2,
     16,
     80,
     {10, 6, 2, 2, 2},
     0,
     {{1, "DEALER'S CARDS", 2},
      {2, cardRow({" 10", " 6"}), 4},
      {3, "TOTAL 16", 1},
      {4, "DEALER WINS.", 3},
      {5, kPause}}},
    // The ace counts 11 from the pass after the total of exactly 10.
    {"ace promoted at exactly 10",
     {1, 9, 1, 2, 2},
     20,
     2,
     3,
     21,
     80,
     {11, 9, 1, 2, 2},
     0,
     {{1, "DEALER'S CARDS", 2},
      {2, cardRow({" 11", " 9", " 1"}), 4},
      {3, "TOTAL 21", 1},
      {4, "DEALER STANDS", 7},
      {5, "DEALER WINS.", 3},
      {6, kPause}}},
    {"a promoted ace keeps 11 over 21",
     {1, 9, 5, 2, 2},
     20,
     2,
     3,
     25,
     120,
     {11, 9, 5, 2, 2},
     1,
     {{1, "DEALER'S CARDS", 2},
      {2, cardRow({" 11", " 9", " 5"}), 4},
      {3, "TOTAL 25", 1},
      {4, "DEALER BROKE. YOU WIN.", 7},
      {5, kPause}}},
    {"an ace in another total stays 1",
     {1, 5, 10, 2, 2},
     18,
     2,
     3,
     16,
     120,
     {1, 5, 10, 2, 2},
     0,
     {{1, "DEALER'S CARDS", 2},
      {2, cardRow({" 1", " 5", " 10"}), 4},
      {3, "TOTAL 16", 1},
      {4, "YOU WIN", 3},
      {5, kPause}}},
    {"an ace below 10 stays 1",
     {1, 8, 7, 2, 2},
     18,
     2,
     3,
     16,
     120,
     {1, 8, 7, 2, 2},
     0,
     {{1, "DEALER'S CARDS", 2},
      {2, cardRow({" 1", " 8", " 7"}), 4},
      {3, "TOTAL 16", 1},
      {4, "YOU WIN", 3},
      {5, kPause}}},
    {"two aces and an 8",
     {1, 1, 8, 2, 2},
     18,
     3,
     4,
     32,
     120,
     {11, 11, 8, 2, 2},
     1,
     {{1, "DEALER'S CARDS", 2},
      {2, cardRow({" 11", " 11", " 8", " 2"}), 4},
      {3, "TOTAL 32", 1},
      {4, "DEALER BROKE. YOU WIN.", 7},
      {5, kPause}}},
};

// The dealer's rule on its total, at both edges of every band.
TEST(DealerTurn, MoveOnEachTotal) {
  using rules::DealerMove;
  struct MoveCase {
    Real total;
    // 16 has a move of its own because the dealer stops there as on 17, but without the line
    // "DEALER STANDS". The largest total, 55, is five cards of 11.
    DealerMove move;
  };
  // A total is two to five cards of 1 to 11.
  const MoveCase moves[] = {
      {2, DealerMove::hit},     {15, DealerMove::hit},    {16, DealerMove::standsSilently},
      {17, DealerMove::stands}, {21, DealerMove::stands}, {22, DealerMove::broke},
      {55, DealerMove::broke},
  };
  for (const MoveCase& m : moves) {
    SCOPED_TRACE(m.total);
    EXPECT_EQ(rules::dealerMove(m.total), m.move);
  }
}

// The number of keys typed and the number of waits are both compared with the pauses of the case,
// so an extra or a missing pause shows up even when the final screen is right.
TEST(DealerTurn, PlaysPassesToEachRoundEnd) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeConsole fake;
    fake.keys.type(std::string(static_cast<std::size_t>(c.pauses), 'x'));
    GameState state;
    // A lost round must leave these 80 credits as they are: the turn does not take the bet of 20
    // off them. A won round ends at 80 + 40 = 120.
    state.credits = 80;
    state.bet = 20;
    state.payout = 40;
    state.dealerCards = c.cards;
    // One dealer card is already on show, so the first pass brings the second card. With 10 and 9
    // that pass ends the round: one pause, two cards shown.
    state.dealerShown = 1;
    state.playerTotal = c.player_total;

    dealerTurn(fake.console, state);
    EXPECT_EQ(state.dealerShown, c.shown);
    EXPECT_EQ(state.dealerTotal, c.total);
    EXPECT_EQ(state.credits, c.credits);
    EXPECT_EQ(state.dealerCards, c.cards_after);
    EXPECT_EQ(fake.display.bells, c.bells);
    EXPECT_EQ(fake.keys.waits, c.pauses);
    expectScreen(fake.console.screen(), c.screen);
  }
}

// Only a dealer with the higher total sounds the low tone, right after "DEALER WINS." and before the
// pause. Two tones queued ahead make the game's call wait for room, which shows when it was made.
TEST(DealerTurn, SoundsTheLowToneAfterDealerWins) {
  struct ToneCase {
    const char* name;
    std::array<Real, 5> cards;
    Real player_total;
    bool tone;
  };
  const ToneCase tone_cases[] = {
      {"dealer higher", {10, 9, 2, 2, 2}, 18, true},
      {"push", {10, 8, 2, 2, 2}, 18, false},
      {"dealer lower", {10, 7, 2, 2, 2}, 18, false},
      {"five-card stop, dealer not below", {2, 2, 3, 3, 4}, 14, false},
  };
  // Run on both the reference and the tested console, so that the two players start from the same
  // queue and their tick counts can be compared.
  const auto queueTwoTones = [](TonePlayer& tones) {
    tones.playTone(1000, 1);
    tones.playTone(1000, 1);
  };
  // How far the tones ahead get before the low tone finds room.
  test::FakeConsole reference;
  queueTwoTones(reference.tones);
  reference.tones.playTone(100, 10);
  const std::uint64_t ticks_until_room = reference.tones.ticksRun();
  // With a count of 0 the comparison at the end could not tell a low tone that waited from one
  // that was never played.
  ASSERT_GT(ticks_until_room, 0u);

  for (const ToneCase& c : tone_cases) {
    SCOPED_TRACE(c.name);
    test::FakeConsole fake;
    // Four keys cover the longest hand here, the five-card stop, and shorter hands leave some
    // unused.
    fake.keys.type("xxxx");
    std::vector<std::string> last_line_at_wait;
    // Called when a tone has to wait for room, which makes it a probe into the middle of the turn.
    // It notes the row above the cursor, because a printed line has already moved the cursor to
    // the row below.
    fake.tones.setBeforeWait([&fake, &last_line_at_wait] {
      const TextScreen& screen = fake.console.screen();
      last_line_at_wait.push_back(trimmedRow(screen, screen.getCursor().row - 1));
    });
    queueTwoTones(fake.tones);
    // Credits, bet and payout keep their defaults: only the comparison of the totals decides
    // whether the tone sounds.
    GameState state;
    state.dealerCards = c.cards;
    state.dealerShown = 1;
    state.playerTotal = c.player_total;

    dealerTurn(fake.console, state);
    // The exact list matters: one entry means a single wait, made while "DEALER WINS." was the
    // newest line and the pause's prompt was not yet printed. An empty list means that nothing
    // waited.
    EXPECT_EQ(last_line_at_wait,
              c.tone ? std::vector<std::string>{"DEALER WINS."} : std::vector<std::string>{});
    EXPECT_EQ(fake.tones.ticksRun(), c.tone ? ticks_until_room : 0u);
  }
}

// The five-card stop does not pause: the round loop's next line follows right below it.
TEST(DealerTurn, FiveCardStopLeavesTheCursorBelowItsLines) {
  test::FakeConsole fake;
  fake.keys.type("xxxx");
  GameState state;
  state.dealerCards = {2, 2, 3, 3, 4};
  state.dealerShown = 1;
  state.playerTotal = 18;

  dealerTurn(fake.console, state);
  // The two lines of the stop fill rows 1 and 2, so the next print starts at row 3, column 1. A
  // pause would have left its prompt there.
  EXPECT_EQ(fake.console.screen().getCursor(), (CursorPos{3, 1}));
  EXPECT_EQ(fake.console.screen().color(), 7);
}

}  // namespace
}  // namespace vellora
