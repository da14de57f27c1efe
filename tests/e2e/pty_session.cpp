/*
 * Turns harness outcomes into GoogleTest results and takes the program's path from a build macro.
 */
#include "e2e/pty_session.h"

namespace vellora::e2e {

::testing::AssertionResult asserted(const harness::Outcome& outcome) {
  if (outcome) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << outcome.message();
}

std::string gamePath() {
  return VELLORA_GAME_PATH;
}

}  // namespace vellora::e2e
