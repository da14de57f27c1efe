#include "game/game.h"

#include "game/hand.h"

namespace vellora {

void payOut(GameState& state, std::source_location where) {
  state.credits = checkReal(state.credits + state.payout, where);
}

void playJingle(Console& console) {
  console.playTone(1000, 5);
  console.playTone(900, 5);
  console.playTone(1000, 2);
  console.playTone(900, 2);
  console.playTone(500, 5);
}

namespace {

// One round: the credits, the bet, the deal and the two turns. A bet above the credits is refused
// without a word; the round loop simply asks again.
void playRound(Console& console, GameState& state) {
  state.dealerTotal = 0;
  console.setColor(3);
  console.printText("CREDITS", PrintEnding::stay);
  console.printNumber(state.credits, PrintEnding::lineEnd);
  state.bet = console.inputNumber("BET");
  if (state.bet > state.credits) {
    return;
  }
  state.credits = checkReal(state.credits - state.bet);
  state.payout = rules::payoutFor(state.bet);

  // All ten cards are dealt before the player sees one, alternating between the hands.
  for (Real slot = 1; slot <= rules::kHandSize; slot = slot + 1) {
    hand::card(state.playerCards, slot) = console.drawCard();
    hand::card(state.dealerCards, slot) = console.drawCard();
  }
  state.playerShown = 1;
  state.dealerShown = 1;
  if (playerTurn(console, state)) {
    dealerTurn(console, state);
  }
}

}  // namespace

void runGame(Console& console, GameState& state) {
  console.randomizeFromTimer();
  console.initScreen();
  showTitleScreen(console);
  console.pauseForKey();
  console.clearScreen();
  state.credits = rules::kStartingCredits;
  playJingle(console);

  while (state.credits > 0) {
    playRound(console, state);
  }

  showClosingScreen(console);
  playJingle(console);
  console.pauseForKey();
}

}  // namespace vellora
