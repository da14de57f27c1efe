#include "console/random.h"

#include "core/bit_cast.h"

namespace vellora {

namespace {

constexpr std::uint32_t kMultiplier = 0xFD43FD;
constexpr std::uint32_t kIncrement = 0xC39EC3;
constexpr std::uint32_t kStateMask = 0xFFFFFF;  // the state is 24 bits
constexpr Real kStateRange = 16777216.0f;       // 2^24

}  // namespace

Real timeOfDay(const LocalTime& time) {
  const int hundredths = ((time.hours * 60 + time.minutes) * 60 + time.seconds) * 100 + time.hundredths;
  // One rounding only: the quotient in double, then to the nearest float.
  return static_cast<Real>(hundredths / 100.0);
}

void RandomState::randomizeFromTimer(Real time_of_day) {
  // The seed mixes the top two 16-bit words of the time's double pattern: the sign, the exponent and
  // the upper fraction bits.
  const auto pattern = bitCast<std::uint64_t>(static_cast<double>(time_of_day));
  const auto high_word = static_cast<std::uint32_t>(pattern >> 48);
  const auto next_word = static_cast<std::uint32_t>(pattern >> 32) & 0xFFFF;
  const std::uint32_t seed = high_word ^ next_word;
  state_ = (state_ & 0xFF) | (seed << 8);
}

Real RandomState::nextRandom() {
  state_ = (state_ * kMultiplier + kIncrement) & kStateMask;
  // Exact: every 24-bit integer fits a float's significand.
  return static_cast<Real>(state_) / kStateRange;
}

Real RandomState::drawCard() {
  nextRandom();
  // The product r * 10 taken exactly, not rounded to a float first: rounding would turn 6.99999988
  // (state 0xB33333) and 8.99999976 (0xE66666) into whole numbers and deal one card too high.
  return static_cast<Real>(((state_ * 10) >> 24) + 1);
}

}  // namespace vellora
