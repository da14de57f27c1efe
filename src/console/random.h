#pragma once

#include <cstdint>

#include "core/real.h"

namespace vellora {

// Local time of day as the system clock gives it.
struct LocalTime {
  int hours = 0;       // 0-23
  int minutes = 0;     // 0-59
  int seconds = 0;     // 0-59
  int hundredths = 0;  // 0-99
};

// Seconds since midnight, rounded once to a Real.
Real timeOfDay(const LocalTime& time);

// The game's 24-bit linear congruential generator.
class RandomState {
 public:
  static constexpr std::uint32_t kInitial = 0x050000;

  std::uint32_t value() const { return state_; }
  void setValue(std::uint32_t state) { state_ = state & 0xFFFFFF; }

  // Replaces bits 8-23 with the seed taken from the time of day.
  void randomizeFromTimer(Real time_of_day);
  // One step; the new state / 2^24.
  Real nextRandom();
  // One step; a whole number 1 to 10.
  Real drawCard();

 private:
  std::uint32_t state_ = kInitial;
};

}  // namespace vellora
