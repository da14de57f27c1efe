/*
 * Pins the random numbers behind the cards, from the clock to the card drawn. timeOfDay turns a
 * local time into seconds, randomizeFromTimer mixes these into a 24-bit state, and each draw first
 * steps the state and then scales it to a card from 1 to 10. Floating-point results are compared
 * exactly, since one wrong rounding could change a card.
 */
#include "console/random.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace vellora {
namespace {

TEST(TimeOfDay, SecondsSinceMidnightRoundedOnce) {
  struct Case {
    LocalTime time;
    Real seconds;
  };
  // Near 86400 single-precision values lie 1/128 apart, so 86399.98 is held as 86399.9765625.
  const Case cases[] = {
      {{0, 0, 0, 0}, 0.0f},      {{12, 0, 0, 0}, 43200.0f},          {{0, 0, 0, 1}, 0.01f},
      {{1, 2, 3, 45}, 3723.45f}, {{23, 59, 59, 98}, 86399.9765625f}, {{23, 59, 59, 99}, 86399.9921875f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.time.hours << ":" << c.time.minutes << ":" << c.time.seconds << "."
                                    << c.time.hundredths);
    EXPECT_EQ(timeOfDay(c.time), c.seconds);
  }
}

// The step of 1/128 is smaller than a hundredth, so two neighbouring times cannot round to the
// same value.
TEST(TimeOfDay, EveryHundredthOfTheLastSecondIsDistinct) {
  Real previous = timeOfDay({23, 59, 58, 99});
  for (int hundredths = 0; hundredths < 100; ++hundredths) {
    const Real now = timeOfDay({23, 59, 59, hundredths});
    EXPECT_GT(now, previous) << hundredths;
    previous = now;
  }
}

TEST(RandomState, ReferenceSequences) {
  struct Case {
    LocalTime time;
    std::uint32_t seeded;
    std::array<std::uint32_t, 10> states;  // zero where not pinned
    std::array<int, 10> cards;
  };
  const Case cases[] = {
      {{12, 0, 0, 0},
       0x58E500,
       {0x8CEFC3, 0x839B7A, 0x173455, 0x6595C4, 0x0EED77, 0x45725E, 0x3A3FA9, 0x02C3C8, 0x64736B, 0xFDB082},
       {6, 6, 1, 4, 1, 3, 3, 1, 4, 10}},
      {{0, 0, 0, 0},
       0x000000,
       {0xC39EC3, 0x5B8E7A, 0x1B5B55, 0xB520C4, 0x0C4C77, 0x89555E, 0xBA96A9, 0x9DBEC8, 0x3F826B, 0x688382},
       {8, 4, 2, 8, 1, 6, 8, 7, 3, 5}},
      {{23, 59, 59, 99}, 0x570A00, {}, {5, 5, 7, 4, 3, 6, 1, 6, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "seeded 0x" << std::hex << c.seeded);
    // Needs a new object for each case, because seeding keeps part of the old state.
    RandomState random;
    EXPECT_EQ(random.value(), RandomState::kInitial);
    random.randomizeFromTimer(timeOfDay(c.time));
    EXPECT_EQ(random.value(), c.seeded);
    for (std::size_t i = 0; i < c.cards.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(random.drawCard(), static_cast<Real>(c.cards[i]));
      // Zero marks a state that is not pinned; the last case checks only its cards.
      if (c.states[i] != 0) {
        EXPECT_EQ(random.value(), c.states[i]);
      }
    }
  }
}

TEST(RandomState, SeedKeepsTheLowByte) {
  RandomState random;
  random.setValue(0xABCDEF);
  random.randomizeFromTimer(43200.0f);
  EXPECT_EQ(random.value(), 0x58E5EFu);
}

// In a product and a sum the low byte depends on low bytes alone, and seeding leaves that byte
// unchanged, so the time has no say in it.
TEST(RandomState, LowBytesRunTheSameCycleWhateverTheTime) {
  const std::array<std::uint32_t, 10> low_bytes = {0xC3, 0x7A, 0x55, 0xC4, 0x77,
                                                   0x5E, 0xA9, 0xC8, 0x6B, 0x82};
  for (const Real time : {0.0f, 1.5f, 43200.0f, 86399.9921875f}) {
    SCOPED_TRACE(time);
    RandomState random;
    random.randomizeFromTimer(time);
    for (const std::uint32_t low : low_bytes) {
      random.nextRandom();
      EXPECT_EQ(random.value() & 0xFF, low);
    }
  }
}

TEST(RandomState, DrawFromEdgeStates) {
  struct Case {
    std::uint32_t state_after;  // the state the step lands on
    Real random;
    Real card;
  };
  const Case cases[] = {
      {0x000000, 0.0f, 1.0f},
      {0xFFFFFF, 0.99999994f, 10.0f},
      {0xB33333, 0xB33333 / 16777216.0f, 7.0f},  // r * 10 = 6.99999988, not 7
      {0xE66666, 0xE66666 / 16777216.0f, 9.0f},  // r * 10 = 8.99999976, not 9
      {0x199999, 0x199999 / 16777216.0f, 1.0f},
      {0x19999A, 0x19999A / 16777216.0f, 2.0f},
  };
  // The step's inverse: the state before the step that lands on `after`. 0xFD43FD is odd, so it has
  // an inverse modulo 2^24, found by Newton's iteration.
  std::uint32_t inverse = 0xFD43FD;
  // Each pass doubles the correct low bits. An odd number is its own inverse modulo 8, so they go
  // 3, 6, 12, 24 and then past the 24 needed.
  for (int i = 0; i < 5; ++i) {
    inverse *= 2 - 0xFD43FD * inverse;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "state 0x" << c.state_after);
    // Undoes the step backwards: first the added constant, then the factor. The subtraction may
    // wrap below zero, which the mask makes harmless.
    const std::uint32_t before = ((c.state_after - 0xC39EC3) * inverse) & 0xFFFFFF;
    RandomState random;
    random.setValue(before);
    EXPECT_EQ(random.nextRandom(), c.random);
    EXPECT_EQ(random.value(), c.state_after);
    // Set again because nextRandom has moved the state on. For 0xB33333 the product must not be
    // rounded to single precision: it would become 7 and give card 8.
    random.setValue(before);
    EXPECT_EQ(random.drawCard(), c.card);
  }
}

}  // namespace
}  // namespace vellora
