#include "console/number_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vellora {

namespace {

constexpr int kKeptDigits = 7;
constexpr int kPlainLimit = 7;  // digits before the point, and places after it, of the plain form

// A float is m * 2^e with m below 2^24 and e at least -149, so its exact decimal expansion has at most
// 112 significant digits; asking for more makes the conversion exact rather than rounded.
constexpr int kExactPrecision = 120;

struct Decimal {
  std::array<int, kKeptDigits + 1> digits{};  // the first eight significant digits, truncated
  int exponent = 0;                           // of the first digit: value = d1.d2d3... * 10^exponent
};

// The leading digits of the exact decimal expansion of a positive finite magnitude. printf's "%.*e"
// is exact in glibc and in the browser build's C library alike, whose C++ library has no
// floating-point std::to_chars; the digits are picked out around whatever decimal point the locale
// writes.
Decimal leadingDigits(Real magnitude) {
  std::array<char, kExactPrecision + 16> text{};
  const int length =
      std::snprintf(text.data(), text.size(), "%.*e", kExactPrecision, static_cast<double>(magnitude));
  const std::string_view written(text.data(), static_cast<std::size_t>(std::max(length, 0)));
  // "d.ddd...e+XX"
  const std::size_t e_at = written.find('e');
  Decimal decimal;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < e_at && kept < decimal.digits.size(); ++i) {
    if (written[i] >= '0' && written[i] <= '9') {
      decimal.digits[kept++] = written[i] - '0';
    }
  }
  std::from_chars(written.data() + e_at + 1 + (written[e_at + 1] == '+' ? 1 : 0),
                  written.data() + written.size(), decimal.exponent);
  return decimal;
}

}  // namespace

std::string formatNumber(Real value) {
  std::string text(1, value < 0 ? '-' : ' ');
  if (value == 0) {
    return text + "0";
  }
  if (!std::isfinite(value)) {
    // A stored Real never gets here (an infinite result is the fatal "Overflow"); keep the text defined.
    return text + (std::isnan(value) ? "NAN" : "INF");
  }

  Decimal decimal = leadingDigits(std::fabs(value));
  // Half up on the eighth digit alone.
  if (decimal.digits[kKeptDigits] >= 5) {
    int i = kKeptDigits - 1;
    while (i >= 0 && decimal.digits[static_cast<std::size_t>(i)] == 9) {
      decimal.digits[static_cast<std::size_t>(i)] = 0;
      --i;
    }
    if (i >= 0) {
      ++decimal.digits[static_cast<std::size_t>(i)];
    } else {
      decimal.digits[0] = 1;  // 9999999 + 1: one decade higher
      ++decimal.exponent;
    }
  }
  int n = kKeptDigits;
  while (decimal.digits[static_cast<std::size_t>(n - 1)] == 0) {
    --n;
  }
  std::string digits;
  for (int i = 0; i < n; ++i) {
    digits += static_cast<char>('0' + decimal.digits[static_cast<std::size_t>(i)]);
  }
  // The place of the last kept digit.
  const int e = decimal.exponent - (n - 1);
  const int before_point = n + e;

  if (e >= -kPlainLimit && before_point <= kPlainLimit) {
    if (before_point >= n) {
      text += digits + std::string(static_cast<std::size_t>(before_point - n), '0');
    } else if (before_point > 0) {
      const auto split = static_cast<std::size_t>(before_point);
      text.append(digits, 0, split).append(1, '.').append(digits, split);
    } else {
      text.append(1, '.').append(static_cast<std::size_t>(-before_point), '0').append(digits);
    }
    return text;
  }

  text += digits[0];
  if (n > 1) {
    text.append(1, '.').append(digits, 1);
  }
  const int x = decimal.exponent;
  text += x < 0 ? "E-" : "E+";
  const int magnitude = std::abs(x);
  text += static_cast<char>('0' + magnitude / 10);
  text += static_cast<char>('0' + magnitude % 10);
  return text;
}

void printNumber(TextScreen& screen, Real value, PrintEnding ending) {
  screen.printText(formatNumber(value) + " ", ending);
}

}  // namespace vellora
