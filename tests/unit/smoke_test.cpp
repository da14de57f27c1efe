/*
 * Constructing a FakeConsole must open its display exactly once.
 */
#include <gtest/gtest.h>

#include "support/fakes.h"

namespace vellora {
TEST(Smoke, ConsoleOnFakesStarts) {
  test::FakeConsole fake;
  EXPECT_EQ(fake.display.opens, 1);
}
}  // namespace vellora
