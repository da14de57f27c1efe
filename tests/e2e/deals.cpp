#include "e2e/deals.h"

#include <cstdio>

#include "console/random.h"

namespace vellora::e2e {

std::string TimeOfDay::text() const {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", hours, minutes, seconds);
  return buffer;
}

std::string TimeOfDay::frozenClock() const {
  return "2024-01-15 " + text();
}

std::vector<Deal> dealsAt(const TimeOfDay& time, int rounds) {
  RandomState random;
  random.randomizeFromTimer(timeOfDay(LocalTime{time.hours, time.minutes, time.seconds, 0}));
  std::vector<Deal> deals(static_cast<std::size_t>(rounds));
  for (Deal& deal : deals) {
    for (std::size_t slot = 0; slot < 5; ++slot) {
      deal.player[slot] = static_cast<int>(random.drawCard());
      deal.dealer[slot] = static_cast<int>(random.drawCard());
    }
  }
  return deals;
}

std::optional<TimeOfDay> findTime(int rounds, const std::function<bool(const std::vector<Deal>&)>& wanted) {
  for (int second = 0; second < 24 * 60 * 60; ++second) {
    const TimeOfDay time{second / 3600, second / 60 % 60, second % 60};
    if (wanted(dealsAt(time, rounds))) {
      return time;
    }
  }
  return std::nullopt;
}

std::optional<int> playerTotalWithoutAces(const Deal& deal, int count) {
  int total = 0;
  for (int slot = 0; slot < count; ++slot) {
    if (deal.player[static_cast<std::size_t>(slot)] == 1) {
      return std::nullopt;
    }
    total += deal.player[static_cast<std::size_t>(slot)];
  }
  return total;
}

std::optional<StandRound> standWithoutAces(const Deal& deal) {
  const std::optional<int> player_total = playerTotalWithoutAces(deal, 2);
  if (!player_total) {
    return std::nullopt;
  }
  StandRound round;
  round.player_total = *player_total;
  // The dealer takes a card below 16, so with no ace the shown cards only grow the sum.
  for (std::size_t shown = 1; shown <= 5; ++shown) {
    if (deal.dealer[shown - 1] == 1) {
      return std::nullopt;
    }
    round.dealer_total += deal.dealer[shown - 1];
    round.dealer_shown = static_cast<int>(shown);
    if (shown >= 2 && round.dealer_total >= 16) {
      break;
    }
  }
  const int dealer = round.dealer_total;
  const int player = round.player_total;
  if (dealer < 16) {
    round.ending =
        dealer >= player ? StandEnding::fiveCardStopDealerWins : StandEnding::fiveCardStopPlayerWins;
  } else if (dealer > 21) {
    round.ending = StandEnding::dealerBroke;
  } else if (dealer > player) {
    round.ending = StandEnding::dealerHigher;
  } else if (dealer == player) {
    round.ending = StandEnding::push;
  } else {
    round.ending = StandEnding::playerHigher;
  }
  return round;
}

}  // namespace vellora::e2e
