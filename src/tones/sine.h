#pragma once

// The synthesiser's sine and cosine, to within a few units in the last place, from a table that is
// made when the program is compiled. The C library's own reads about 300 KB of its tables and code
// into every process that calls it, a quarter of all the memory the window adds to SDL's own.
#include <array>
#include <cstdint>
#include <numbers>

namespace vellora::sine {

namespace detail {

// Where the table is made: Taylor series for |x| <= pi / 4, exact to the last bit or so.
constexpr double seriesSin(double x) {
  double term = x;
  double sum = x;
  for (int n = 1; n < 12; ++n) {
    term *= -x * x / ((2.0 * n) * (2.0 * n + 1.0));
    sum += term;
  }
  return sum;
}

constexpr double seriesCos(double x) {
  double term = 1.0;
  double sum = 1.0;
  for (int n = 1; n < 12; ++n) {
    term *= -x * x / ((2.0 * n - 1.0) * (2.0 * n));
    sum += term;
  }
  return sum;
}

inline constexpr int kSteps = 1024;  // table entries per cycle
inline constexpr int kQuarter = kSteps / 4;

// sin(2 pi i / kSteps), from the series of the nearest eighth of the cycle.
constexpr double tableEntry(int i) {
  const int quadrant = (i / kQuarter) % 4;
  const int within = i % kQuarter;
  const double step = 2.0 * std::numbers::pi / kSteps;
  // sin of the angle within the quadrant, and the cosine, each from the series of the smaller angle:
  // past the eighth, sine and cosine of the rest of the quadrant.
  const bool first_eighth = within <= kQuarter / 2;
  const double angle = (first_eighth ? within : kQuarter - within) * step;
  const double s = first_eighth ? seriesSin(angle) : seriesCos(angle);
  const double c = first_eighth ? seriesCos(angle) : seriesSin(angle);
  switch (quadrant) {
    case 0:
      return s;
    case 1:
      return c;
    case 2:
      return -s;
    default:
      return -c;
  }
}

// One cycle and a quarter more, so that the cosine of an entry is the entry a quarter further on.
constexpr std::array<double, kSteps + kQuarter + 1> makeTable() {
  std::array<double, kSteps + kQuarter + 1> table{};
  for (int i = 0; i < static_cast<int>(table.size()); ++i) {
    table[static_cast<std::size_t>(i)] = tableEntry(i);
  }
  return table;
}

inline constexpr auto kTable = makeTable();

}  // namespace detail

struct Turned {
  double sin;
  double cos;
};

// sin and cos of 2 pi cycles, for 0 <= cycles < 2^31 / 1024: the nearest entry below, turned on by
// the rest of the angle (under 1/1024 of a cycle, where short series are exact).
inline Turned ofCycles(double cycles) {
  const double scaled = cycles * detail::kSteps;  // exact: a power of two
  const auto whole = static_cast<std::int64_t>(scaled);
  const double b = (scaled - static_cast<double>(whole)) * (2.0 * std::numbers::pi / detail::kSteps);
  const double b2 = b * b;
  const double sin_b = b * (1.0 - b2 / 6.0 * (1.0 - b2 / 20.0 * (1.0 - b2 / 42.0)));
  const double cos_b = 1.0 - b2 / 2.0 * (1.0 - b2 / 12.0 * (1.0 - b2 / 30.0 * (1.0 - b2 / 56.0)));
  const auto i = static_cast<std::size_t>(whole % detail::kSteps);
  const double sin_a = detail::kTable[i];
  const double cos_a = detail::kTable[i + detail::kQuarter];
  return {sin_a * cos_b + cos_a * sin_b, cos_a * cos_b - sin_a * sin_b};
}

inline double sinCycles(double cycles) {
  return ofCycles(cycles).sin;
}

inline double cosCycles(double cycles) {
  return ofCycles(cycles).cos;
}

}  // namespace vellora::sine
