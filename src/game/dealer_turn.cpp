#include "game/game.h"
#include "game/hand.h"

namespace vellora {

namespace {

enum class DealerMove { hit, broke, stands, standsSilently };

// The dealer's fixed rule on its total. At exactly 16 it stands without saying so.
DealerMove dealerMove(Real total) {
  if (total < 16) {
    return DealerMove::hit;
  }
  if (total > 21) {
    return DealerMove::broke;
  }
  return total > 16 ? DealerMove::stands : DealerMove::standsSilently;
}

void playerWins(GameState& state) {
  state.credits = checkReal(state.credits + state.payout);
}

}  // namespace

void dealerTurn(Console& console, GameState& state) {
  for (;;) {
    console.clearScreen();
    state.dealerShown = checkReal(state.dealerShown + 1);

    // Five cards shown and still below 16: the dealer cannot take a sixth, so the five-card
    // total of the previous pass decides at once, in the colour that pass left, without a pause.
    if (state.dealerShown == 6) {
      console.printText("DEALER HAS 5 CARDS", PrintEnding::lineEnd);
      if (state.dealerTotal >= state.playerTotal) {
        console.printText("DEALER WINS", PrintEnding::lineEnd);
        return;
      }
      console.printText("YOU WIN", PrintEnding::lineEnd);
      console.beep();
      playerWins(state);
      return;
    }

    console.locate(1, 1);
    console.setColor(2);
    console.printText("DEALER'S CARDS", PrintEnding::lineEnd);
    console.setColor(4);
    hand::printCardRow(console, state.dealerCards, state.dealerShown);
    state.dealerTotal = hand::total(state.dealerCards, state.dealerShown);

    // An ace counts 11 from the next pass on, and only when this pass's total is exactly 10.
    for (Real slot = 1; slot <= state.dealerShown; slot = slot + 1) {
      Real& card = hand::card(state.dealerCards, slot);
      if (card == 1 && state.dealerTotal == 10) {
        card = 11;
      }
    }

    console.setColor(1);
    console.printText("TOTAL", PrintEnding::stay);
    console.printNumber(state.dealerTotal, PrintEnding::lineEnd);
    console.setColor(7);
    switch (dealerMove(state.dealerTotal)) {
      case DealerMove::hit:
        console.printText("DEALER TAKES A HIT", PrintEnding::lineEnd);
        console.pauseForKey();
        continue;
      case DealerMove::broke:
        console.printText("DEALER BROKE. YOU WIN.", PrintEnding::lineEnd);
        console.beep();
        playerWins(state);
        console.pauseForKey();
        return;
      case DealerMove::stands:
        console.printText("DEALER STANDS", PrintEnding::lineEnd);
        break;
      case DealerMove::standsSilently:
        break;
    }

    console.setColor(3);
    if (state.dealerTotal > state.playerTotal) {
      console.printText("DEALER WINS.", PrintEnding::lineEnd);
      console.playTone(100, 10);
      console.pauseForKey();
    } else if (state.dealerTotal == state.playerTotal) {
      console.printText("PUSH. DEALER WINS BY DEFAULT.", PrintEnding::lineEnd);
      console.pauseForKey();
    } else {
      console.printText("YOU WIN", PrintEnding::lineEnd);
      playerWins(state);
      console.pauseForKey();
    }
    return;
  }
}

}  // namespace vellora
