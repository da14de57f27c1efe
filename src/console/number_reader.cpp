#include "console/number_reader.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace vellora {

namespace {

// Digits beyond this many significant ones count as zeros: the reader keeps no more precision.
constexpr std::size_t kSignificantDigits = 18;
// A written exponent is clamped here; anything this large already lies far outside the double range
// in either direction, and clamping keeps the arithmetic from overflowing.
constexpr long kExponentLimit = 1'000'000;

constexpr std::uint64_t kTwoTo32 = std::uint64_t{1} << 32;

bool isSpace(char c) {
  return c == ' ';
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

void skipSpaces(std::string_view text, std::size_t& i) {
  while (i < text.size() && isSpace(text[i])) {
    ++i;
  }
}

// The marks that may follow a number: ! single, # double, % 16-bit integer, & 32-bit integer.
bool isTypeMark(char c) {
  return c == '!' || c == '#' || c == '%' || c == '&';
}

// The value of `c` as a digit of `base` (8 or 16), or -1.
int digitValue(char c, int base) {
  const char u = upper(c);
  int value = -1;
  if (isDigit(u)) {
    value = u - '0';
  } else if (u >= 'A' && u <= 'F') {
    value = u - 'A' + 10;
  }
  return value < base ? value : -1;
}

// A zero result is always +0, so that "-0" or an underflowing negative number reads as plain 0.
Real normalized(Real value) {
  return value == 0 ? Real{0} : value;
}

// &H, &O or & followed by digits of the base; `i` stands on the '&'.
ParsedNumber parseBasePrefixed(std::string_view text, std::size_t i) {
  ++i;
  int base = 8;
  if (i < text.size() && upper(text[i]) == 'H') {
    base = 16;
    ++i;
  } else if (i < text.size() && upper(text[i]) == 'O') {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::uint64_t magnitude = 0;
  bool too_big = false;  // more than 32 bits of digits
  for (int d = 0; i < text.size() && (d = digitValue(text[i], base)) >= 0; ++i) {
    if (!too_big) {
      magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
      too_big = magnitude >= kTwoTo32;
    }
  }

  ParsedNumber result;
  result.end = i;
  // The sign and digits read as an ordinary signed integer, for the type mark checks.
  const std::int64_t as_integer =
      negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  const char mark = i < text.size() ? text[i] : '\0';
  if (isTypeMark(mark)) {
    result.end = i + 1;
  }
  if (mark == '%' && (too_big || as_integer < -32768 || as_integer > 65535)) {
    result.status = NumberStatus::typeMismatch;
    return result;
  }
  if (mark == '&' && (too_big || as_integer < std::numeric_limits<std::int32_t>::min() ||
                      as_integer > std::numeric_limits<std::int32_t>::max())) {
    result.status = NumberStatus::typeMismatch;
    return result;
  }
  if (too_big) {
    result.status = NumberStatus::overflow;
    return result;
  }

  const auto bits = static_cast<std::uint32_t>(negative ? (kTwoTo32 - magnitude) % kTwoTo32 : magnitude);
  // Two's complement readings: 16 bits while the bits fit there, unless the & mark asks for 32.
  if (mark != '&' && bits < 65536) {
    result.value = static_cast<Real>(static_cast<std::int16_t>(static_cast<std::uint16_t>(bits)));
  } else {
    result.value = static_cast<Real>(static_cast<std::int32_t>(bits));
  }
  result.value = normalized(result.value);
  return result;
}

// Sign, digits with at most one point, optional E or D exponent; spaces inside are ignored.
ParsedNumber parseDecimal(std::string_view text, std::size_t i) {
  std::size_t end = i;  // just after the last character that belongs to the number
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    end = ++i;
  }

  std::string digits;  // the significant digits kept, without leading zeros
  long scale = 0;      // the power of ten that `digits` is to be multiplied by
  bool any_digit = false;
  bool point = false;
  for (;;) {
    std::size_t j = i;
    skipSpaces(text, j);
    if (j < text.size() && isDigit(text[j])) {
      any_digit = true;
      if (digits.empty() && text[j] == '0') {
        scale -= point ? 1 : 0;
      } else if (digits.size() < kSignificantDigits) {
        digits += text[j];
        scale -= point ? 1 : 0;
      } else {
        scale += point ? 0 : 1;
      }
    } else if (j < text.size() && text[j] == '.' && !point) {
      point = true;
    } else {
      break;
    }
    end = i = j + 1;
  }

  bool exponent_letter = false;
  long exponent = 0;
  {
    std::size_t j = i;
    skipSpaces(text, j);
    if (j < text.size() && (upper(text[j]) == 'E' || upper(text[j]) == 'D')) {
      exponent_letter = true;
      end = i = j + 1;
      bool exponent_negative = false;
      j = i;
      skipSpaces(text, j);
      if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
        exponent_negative = text[j] == '-';
        end = i = j + 1;
      }
      for (;;) {
        j = i;
        skipSpaces(text, j);
        if (j >= text.size() || !isDigit(text[j])) {
          break;
        }
        if (exponent < kExponentLimit) {
          exponent = exponent * 10 + (text[j] - '0');
        }
        end = i = j + 1;
      }
      exponent = exponent_negative ? -exponent : exponent;
    }
  }

  double magnitude = 0;
  if (!digits.empty()) {
    // The kept digits are an exact decimal; strtod rounds it once to the nearest double.
    const std::string literal = digits + 'e' + std::to_string(scale + exponent);
    magnitude = std::strtod(literal.c_str(), nullptr);
  }
  const double value = negative ? -magnitude : magnitude;

  ParsedNumber result;
  result.end = end;
  std::size_t mark_at = end;
  skipSpaces(text, mark_at);
  const char mark = mark_at < text.size() ? text[mark_at] : '\0';
  if (isTypeMark(mark)) {
    result.end = mark_at + 1;
  }
  const bool whole = any_digit && !point && !exponent_letter;
  if (mark == '%' && !(whole && value >= -32768.0 && value <= 32767.0)) {
    result.status = NumberStatus::typeMismatch;
    return result;
  }
  if (mark == '&' && !(whole && value >= -2147483648.0 && value <= 2147483647.0)) {
    result.status = NumberStatus::typeMismatch;
    return result;
  }

  const auto single = static_cast<Real>(value);
  if (std::isinf(value) || std::isinf(single)) {
    result.status = NumberStatus::overflow;
    return result;
  }
  result.value = normalized(single);
  return result;
}

}  // namespace

ParsedNumber parseNumber(std::string_view text, std::size_t start) {
  std::size_t i = start < text.size() ? start : text.size();
  skipSpaces(text, i);
  if (i < text.size() && text[i] == '&') {
    return parseBasePrefixed(text, i);
  }
  return parseDecimal(text, i);
}

}  // namespace vellora
