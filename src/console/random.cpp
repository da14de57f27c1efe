// Placeholder until the generator lands.
#include "console/random.h"

namespace vellora {
Real timeOfDay(const LocalTime&) { return 0; }
void RandomState::randomizeFromTimer(Real) {}
Real RandomState::nextRandom() { return 0; }
Real RandomState::drawCard() { return 1; }
}  // namespace vellora
