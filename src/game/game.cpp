// Placeholder until the game lands.
#include "game/game.h"

namespace vellora {
void runGame(Console& console, GameState&) { console.initScreen(); }
void playJingle(Console&) {}
bool playerTurn(Console&, GameState&) { return false; }
void dealerTurn(Console&, GameState&) {}
}  // namespace vellora
