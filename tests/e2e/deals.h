#pragma once

#include <array>
#include <ostream>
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
  friend bool operator==(const Deal&, const Deal&) = default;
};
void PrintTo(const Deal& deal, std::ostream* out);

// The deals of the first `rounds` rounds of a game started at `time`, drawn by the game's own
// generator: the check that a test's written-down deal is the one its clock setting gives.
std::vector<Deal> dealsAt(const TimeOfDay& time, int rounds);

}  // namespace vellora::e2e
