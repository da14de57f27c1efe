#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vellora::e2e {

// A second of the day; the game seeds its generator from it when the clock is frozen there.
struct TimeOfDay {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;

  // The clock setting for libfaketime.
  std::string frozenClock() const;
  std::string text() const;
};

// The ten cards of one round, slots 1-5 at indices 0-4.
struct Deal {
  std::array<int, 5> player{};
  std::array<int, 5> dealer{};
};

// The deals of the first `rounds` rounds of a game started at `time`, drawn by the game's own
// generator.
std::vector<Deal> dealsAt(const TimeOfDay& time, int rounds);

// The first second of the day whose first `rounds` deals satisfy `wanted`.
std::optional<TimeOfDay> findTime(int rounds, const std::function<bool(const std::vector<Deal>&)>& wanted);

// How a round ends when the player stands on the first two cards.
enum class StandEnding {
  dealerBroke,
  dealerHigher,
  push,
  playerHigher,
  fiveCardStopDealerWins,
  fiveCardStopPlayerWins,
};

struct StandRound {
  StandEnding ending = StandEnding::push;
  int player_total = 0;
  int dealer_shown = 0;  // cards shown in the dealer's last pass (five at the five-card stop)
  int dealer_total = 0;
};

// The outcome of standing on the first two cards, for a deal in which neither those two cards
// nor any card the dealer shows is an ace (so no ace question and no promotion comes in);
// nothing for any other deal.
std::optional<StandRound> standWithoutAces(const Deal& deal);

// The sum of the player's first `count` cards, when none of them is an ace.
std::optional<int> playerTotalWithoutAces(const Deal& deal, int count);

}  // namespace vellora::e2e
