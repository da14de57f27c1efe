// Placeholder until the number format lands.
#include "console/number_format.h"

namespace vellora {
std::string formatNumber(Real) { return " 0"; }
void printNumber(TextScreen& screen, Real value, PrintEnding ending) {
  screen.printText(formatNumber(value) + " ", ending);
}
}  // namespace vellora
