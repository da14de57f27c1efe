#pragma once

#include <cstddef>
#include <string_view>

#include "core/real.h"

namespace vellora {

// How reading one number ended. The two failures are named by the text printed for them.
enum class NumberStatus {
  ok,
  overflow,      // "Overflow": beyond the double range, the Real range, or 32 bits after &H/&O/&
  typeMismatch,  // "Type mismatch": a % or & type mark on a number that does not qualify
};

struct ParsedNumber {
  NumberStatus status = NumberStatus::ok;
  Real value = 0;
  std::size_t end = 0;  // just after the number and its type mark; meaningful when status is ok
  bool ok() const { return status == NumberStatus::ok; }
};

// Reads one number from `text` beginning at `start`: leading spaces, then a base-prefixed
// (&H hex, &O or & octal) or decimal number, then an optional type mark (! # % &). A text with no
// digits at all reads as 0. Pure: no screen, no errors raised.
ParsedNumber parseNumber(std::string_view text, std::size_t start);

}  // namespace vellora
