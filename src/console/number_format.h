#pragma once

#include <string>

#include "core/real.h"
#include "screen/text_screen.h"

namespace vellora {

// The printed form of a number: a sign position (" " or "-"), at most seven significant digits
// rounded half up from the exact value, plain or exponent form, no "0" before the point.
std::string formatNumber(Real value);

// formatNumber plus one space, printed as one item.
void printNumber(TextScreen& screen, Real value, PrintEnding ending);

}  // namespace vellora
