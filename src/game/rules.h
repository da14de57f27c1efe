#pragma once

#include "core/real.h"
#include "core/source_location.h"

namespace vellora::rules {

// A hand above this total is broken.
inline constexpr Real kBlackjack = 21;
// The dealer takes another card below this total and stands from it on.
inline constexpr Real kDealerStandsAt = 16;
// Cards dealt to each hand. A player who shows them all without breaking wins at once; a dealer
// that would need one more stops.
inline constexpr int kHandSize = 5;
// The player's bankroll at the start of the game.
inline constexpr Real kStartingCredits = 100;
// A won round pays back this many times the bet.
inline constexpr Real kPayoutFactor = 2;
// An ace is dealt as 1 and may count 11.
inline constexpr Real kAceLow = 1;
inline constexpr Real kAceHigh = 11;
// The dealer's aces count 11 from the next pass on when its total is exactly this.
inline constexpr Real kDealerPromotesAcesAt = 10;

// What the dealer does on its total, first match wins.
enum class DealerMove {
  hit,             // below 16
  broke,           // above 21
  stands,          // 17 to 21, and says so
  standsSilently,  // exactly 16: it stands without a word
};

constexpr DealerMove dealerMove(Real total) {
  if (total < kDealerStandsAt) {
    return DealerMove::hit;
  }
  if (total > kBlackjack) {
    return DealerMove::broke;
  }
  return total > kDealerStandsAt ? DealerMove::stands : DealerMove::standsSilently;
}

// What a round won on `bet` pays back, fixed when the bet is accepted. A payout beyond the single
// range is the fatal "Overflow", reported at the caller's `where`.
inline Real payoutFor(Real bet, std::source_location where = std::source_location::current()) {
  return checkReal(bet * kPayoutFactor, where);
}

}  // namespace vellora::rules
