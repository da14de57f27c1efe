/*
 * Works out the cards a game deals from its start time, by running the game's own generator from
 * the seed that time gives, and turns times and deals into text for the clock setting and for
 * failure messages.
 */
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

void PrintTo(const Deal& deal, std::ostream* out) {
  const auto hand = [out](const std::array<int, 5>& cards) {
    for (std::size_t slot = 0; slot < cards.size(); ++slot) {
      *out << (slot == 0 ? "{" : ", ") << cards[slot];
    }
    *out << "}";
  };
  *out << "player ";
  hand(deal.player);
  *out << " dealer ";
  hand(deal.dealer);
}

std::vector<Deal> dealsAt(const TimeOfDay& time, int rounds) {
  RandomState random;
  random.randomizeFromTimer(timeOfDay(LocalTime{time.hours, time.minutes, time.seconds, 0}));
  std::vector<Deal> deals(static_cast<std::size_t>(rounds));
  for (Deal& deal : deals) {
    // One generator runs on through all rounds, the player's card before the dealer's in each
    // slot, so a swapped or missing draw shifts the cards after it.
    for (std::size_t slot = 0; slot < 5; ++slot) {
      deal.player[slot] = static_cast<int>(random.drawCard());
      deal.dealer[slot] = static_cast<int>(random.drawCard());
    }
  }
  return deals;
}

}  // namespace vellora::e2e
