#include "game/game.h"
#include "game/hand.h"

namespace vellora {

void dealerTurn(Console& console, GameState& state) {
  for (;;) {
    console.clearScreen();
    state.dealerShown = checkReal(state.dealerShown + 1);

    // Five cards shown and still below 16: the dealer cannot take a sixth, so the five-card
    // total of the previous pass decides at once, in the colour that pass left, without a pause.
    if (state.dealerShown == rules::kHandSize + 1) {
      console.printText("DEALER HAS 5 CARDS", PrintEnding::lineEnd);
      if (state.dealerTotal >= state.playerTotal) {
        console.printText("DEALER WINS", PrintEnding::lineEnd);
        return;
      }
      console.printText("YOU WIN", PrintEnding::lineEnd);
      console.beep();
      payOut(state);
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
      if (card == rules::kAceLow && state.dealerTotal == rules::kDealerPromotesAcesAt) {
        card = rules::kAceHigh;
      }
    }

    console.setColor(1);
    console.printText("TOTAL", PrintEnding::stay);
    console.printNumber(state.dealerTotal, PrintEnding::lineEnd);
    console.setColor(7);
    switch (rules::dealerMove(state.dealerTotal)) {
      case rules::DealerMove::hit:
        console.printText("DEALER TAKES A HIT", PrintEnding::lineEnd);
        console.pauseForKey();
        continue;
      case rules::DealerMove::broke:
        console.printText("DEALER BROKE. YOU WIN.", PrintEnding::lineEnd);
        console.beep();
        payOut(state);
        console.pauseForKey();
        return;
      case rules::DealerMove::stands:
        console.printText("DEALER STANDS", PrintEnding::lineEnd);
        break;
      case rules::DealerMove::standsSilently:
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
      payOut(state);
      console.pauseForKey();
    }
    return;
  }
}

}  // namespace vellora
