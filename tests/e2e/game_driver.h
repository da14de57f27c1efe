#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/deals.h"
#include "e2e/pty_session.h"

namespace vellora::e2e {

constexpr std::string_view kPausePrompt = "Press any key to continue . . .";
constexpr std::string_view kEndPrompt = "Hit any key to return to system";

// The game's colour numbers as the terminal's palette shows them: the DOS order (blue first) is
// not the ANSI order (red first).
int terminalColour(int game_colour);

// The game with a clean environment, its clock frozen at `time` when one is given.
Launch gameLaunch(std::optional<TimeOfDay> time = std::nullopt);

// A row of card values as the game lays it out: one 14-column print zone per value.
std::string cardRow(const std::vector<int>& values);
// A label followed by a whole number in the game's form ("CREDITS 100").
std::string labelled(std::string_view label, int value);

// Waits for the title screen's pause and presses a key; the first round asks for the bet.
void passTitle(PtySession& session);
// Waits for the bet question and answers it.
void placeBet(PtySession& session, std::string_view bet);

// A line as the game prints it, in a game colour.
struct Printed {
  std::string text;
  int colour = 0;
};

// One pass of the dealer's turn as its screen shows it: the cards and their total on rows 2 and 3,
// then `lines`, then the pause.
struct DealerPass {
  std::vector<int> cards;
  int total = 0;
  std::vector<Printed> lines;
};

// A round in which the player stands on the first two cards, written down as it plays out.
struct StandRound {
  std::vector<int> player;  // the two cards stood on
  int player_total = 0;
  std::vector<DealerPass> passes;
  // The five-card stop: its two lines on a cleared screen, with no pause. Empty for other ends.
  std::vector<Printed> stop;
  bool bell = false;      // the round's end rings the bell
  int credits_after = 0;  // the next round's credits line shows them, unless they are gone
};

// Plays `round` from its hit or stand question, checking every screen of the dealer's passes and of
// the round's end, up to and including the key that ends the last pause.
void playStandRound(PtySession& session, const StandRound& round);

}  // namespace vellora::e2e
