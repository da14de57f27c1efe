#pragma once

#include <cmath>

#include "core/run_error.h"
#include "core/source_location.h"

namespace vellora {

// Every number of the game is an IEEE 754 single: one rounding to float per operation, exact
// comparisons.
using Real = float;

// A stored result beyond the single range is the fatal "Overflow".
inline Real checkReal(Real value, std::source_location where = std::source_location::current()) {
  if (!std::isfinite(value)) {
    throw RunError(ErrorCode::overflow, where);
  }
  return value;
}

}  // namespace vellora
