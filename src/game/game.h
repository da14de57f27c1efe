#pragma once

#include <array>
#include <string>

#include "console/console.h"
#include "console/real.h"

namespace vellora {

// Every game variable; all Real, all zero at the start of the run. Card slots 1 to 5 are held at
// indexes 0 to 4.
struct GameState {
  Real credits = 0;
  Real bet = 0;
  Real payout = 0;
  std::array<Real, 5> playerCards{};
  std::array<Real, 5> dealerCards{};
  Real playerShown = 0;
  Real dealerShown = 0;
  Real playerTotal = 0;
  Real dealerTotal = 0;
  Real aceAnswer = 0;
  Real hitStandAnswer = 0;
};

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
