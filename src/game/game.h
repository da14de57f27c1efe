#pragma once

#include <array>
#include <string>

#include "console/console.h"
#include "core/real.h"
#include "core/source_location.h"
#include "game/rules.h"

namespace vellora {

// A hand's card values; slots 1 to 5 are held at indexes 0 to 4.
using Hand = std::array<Real, rules::kHandSize>;

// Every game variable; all Real, all zero at the start of the run.
struct GameState {
  Real credits = 0;
  Real bet = 0;
  Real payout = 0;
  Hand playerCards{};
  Hand dealerCards{};
  Real playerShown = 0;
  Real dealerShown = 0;
  Real playerTotal = 0;
  Real dealerTotal = 0;
  Real aceAnswer = 0;
  Real hitStandAnswer = 0;
};

// The player won the round: the payout goes to the credits. A sum beyond the single range is the
// fatal "Overflow", reported at the caller's `where`.
void payOut(GameState& state, std::source_location where = std::source_location::current());

// The whole game: title screen, rounds until the credits run out, closing screen.
void runGame(Console& console, GameState& state);
// The five-tone jingle of the title and closing screens.
void playJingle(Console& console);
// The player's passes; true when the player stands, false when the round ended (bust, five cards).
bool playerTurn(Console& console, GameState& state);
// The dealer's passes and the settlement; always ends the round.
void dealerTurn(Console& console, GameState& state);

// Row `index` (0 to 9) of the title logo as printed, indentation and trailing spaces included.
std::string titleLogoRow(int index);
// The title screen, rows 1 to 21, leaving colour 7 in effect for the pause that follows.
void showTitleScreen(Console& console);
// The closing screen's texts, ending with the cursor at row 29, column 1.
void showClosingScreen(Console& console);

}  // namespace vellora
