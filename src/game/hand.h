#pragma once

#include <cmath>
#include <cstddef>

#include "console/console.h"
#include "core/real.h"
#include "game/game.h"

namespace vellora::hand {

// A hand's five card slots, numbered 1 to 5; a Real slot number is rounded to the nearest integer.
// Every caller stays within slots 1 to 5, so a slot outside them is a fault of the game itself.
inline Real& card(Hand& cards, Real slot) {
  const auto index = static_cast<std::size_t>(std::lrint(slot) - 1);
  return cards.at(index);
}

// The shown cards as one row: each value in its own print zone, the last one ending the line.
inline void printCardRow(Console& console, Hand& cards, Real shown) {
  for (Real slot = 1; slot <= shown; slot = slot + 1) {
    console.printNumber(card(cards, slot), slot < shown ? PrintEnding::nextZone : PrintEnding::lineEnd);
  }
}

// The sum of the shown cards, added in slot order.
inline Real total(Hand& cards, Real shown) {
  Real sum = 0;
  for (Real slot = 1; slot <= shown; slot = slot + 1) {
    sum = checkReal(sum + card(cards, slot));
  }
  return sum;
}

}  // namespace vellora::hand
