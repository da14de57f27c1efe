#include "game/game.h"
#include "game/hand.h"

namespace vellora {

namespace {

// The answer to "1.HIT   2.STAND" that stands; any other is a hit.
constexpr Real kStandAnswer = 2;

bool isAce(Real value) {
  return value == rules::kAceLow || value == rules::kAceHigh;
}

}  // namespace

bool playerTurn(Console& console, GameState& state) {
  // A hand has five slots: an ace answered with something other than 1 or 11 while all five are
  // shown redoes the pass with the same five cards instead of reaching for a sixth.
  bool show_another_card = true;
  for (;;) {
    console.clearScreen();
    if (show_another_card) {
      state.playerShown = checkReal(state.playerShown + 1);
    }
    show_another_card = true;
    console.locate(1, 1);
    console.setColor(2);
    console.printText("YOUR CARDS", PrintEnding::lineEnd);
    console.setColor(9);
    hand::printCardRow(console, state.playerCards, state.playerShown);

    bool answered_every_ace = true;
    for (Real slot = 1; slot <= state.playerShown; slot = slot + 1) {
      console.setColor(5);
      Real& card = hand::card(state.playerCards, slot);
      if (!isAce(card)) {
        continue;
      }
      console.beep();
      state.aceAnswer = console.inputNumber("YOU HAVE AN ACE. 1 OR 11");
      if (!isAce(state.aceAnswer)) {
        answered_every_ace = false;
        break;
      }
      card = state.aceAnswer;
    }
    if (!answered_every_ace) {
      show_another_card = state.playerShown < rules::kHandSize;
      continue;
    }

    state.playerTotal = hand::total(state.playerCards, state.playerShown);
    console.setColor(4);
    if (state.playerTotal > rules::kBlackjack) {
      console.printText("YOU BROKE. DEALER WINS", PrintEnding::lineEnd);
      console.pauseForKey();
      return false;
    }
    console.setColor(4);
    if (state.playerShown == rules::kHandSize) {
      console.printText("FIVE CARDS. AUTOMATIC WIN", PrintEnding::lineEnd);
      payOut(state);
      console.beep();
      console.pauseForKey();
      return false;
    }
    console.setColor(10);
    console.printText("TOTAL", PrintEnding::stay);
    console.printNumber(state.playerTotal, PrintEnding::lineEnd);
    console.setColor(3);
    state.hitStandAnswer = console.inputNumber("1.HIT   2.STAND");
    if (state.hitStandAnswer == kStandAnswer) {
      return true;
    }
  }
}

}  // namespace vellora
