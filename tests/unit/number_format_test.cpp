/*
 * Checks the text made from single-precision numbers and where printing it leaves the cursor.
 * Fixed tables cover the chosen edge cases, and 200,000 random bit patterns are compared with a
 * second converter that works in whole numbers, so it loses nothing until it rounds to seven
 * digits. That converter is in turn held to a few hand-picked values.
 */
#include "console/number_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vellora {
namespace {

TEST(FormatNumber, PrintedItems) {
  struct Case {
    Real value;
    const char* printed;
  };
  // Seven significant digits are kept and a tie goes away from zero: 12345665 ends in 67, where
  // rounding to even would give 66. Plain notation needs the last digit at 10^-7 or above, so
  // .0000001 is written out, while 0.00000012 would need an eighth place and takes an exponent.
  const Case cases[] = {
      {100.0f, " 100 "},
      {0.0f, " 0 "},
      {-0.0f, " 0 "},
      {5.0f, " 5 "},
      {10.0f, " 10 "},
      {21.0f, " 21 "},
      {87.5f, " 87.5 "},
      {0.5f, " .5 "},
      {-0.5f, "-.5 "},
      {-3.0f, "-3 "},
      {1234567.0f, " 1234567 "},
      {1234567.5f, " 1234568 "},
      {9999999.0f, " 9999999 "},
      {10000000.0f, " 1E+07 "},
      {12345678.0f, " 1.234568E+07 "},
      {12345665.0f, " 1.234567E+07 "},
      {12345675.0f, " 1.234568E+07 "},
      {16777216.0f, " 1.677722E+07 "},
      {1e20f, " 1E+20 "},
      {0.1f, " .1 "},
      {0.05f, " .05 "},
      {0.0000001f, " .0000001 "},
      {0.00000012f, " 1.2E-07 "},
      {0.0123f, " .0123 "},
      {0.0123456789f, " 1.234568E-02 "},
      {1e-20f, " 1E-20 "},
      {100.0f - 33.3f, " 66.7 "},
      {-1234.5f, "-1234.5 "},
      {0.99999994f, " .9999999 "},  // the largest float below 1
      {FLT_MAX, " 3.402823E+38 "},
      {-FLT_MAX, "-3.402823E+38 "},
      {FLT_MIN, " 1.175494E-38 "},
      {FLT_TRUE_MIN, " 1.401298E-45 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printed);
    // formatNumber returns the sign position and the digits; the space that follows a printed item
    // is added here.
    EXPECT_EQ(formatNumber(c.value) + " ", c.printed);
  }
}

// An exact decimal reference built another way: the float's integer significand times a power of
// two or five, expanded with base-10^9 long multiplication, then rounded and laid out by string
// position.
class ExactDecimal {
 public:
  // Entry i holds the i-th power. The limits are those of a finite float: the largest exponent is
  // 254 - 150 = 104, the smallest -149.
  ExactDecimal() {
    pow2_.push_back({1});
    for (int i = 1; i <= 104; ++i) {
      pow2_.push_back(times(pow2_.back(), 2));
    }
    pow5_.push_back({1});
    for (int i = 1; i <= 149; ++i) {
      pow5_.push_back(times(pow5_.back(), 5));
    }
  }

  std::string format(std::uint32_t bits) const {
    const bool negative = (bits >> 31) != 0;
    const int biased = static_cast<int>((bits >> 23) & 0xFF);
    std::uint32_t significand = bits & 0x7FFFFF;
    int power = -149;  // of two, for a subnormal
    if (biased != 0) {
      // A normal number has a leading bit that is not stored. For 1.0 this gives 8388608 with
      // power -23.
      significand |= 0x800000;
      power = biased - 150;
    }
    std::string sign = negative ? "-" : " ";
    // Both zeros give the same text, without a minus. Returning here also keeps the stripping of
    // trailing zeros below from emptying the string.
    if (significand == 0) {
      return " 0";
    }
    // value = digits * 10^(point_shift), digits an exact integer.
    std::string digits;
    int point_shift = 0;
    if (power >= 0) {
      digits = text(times(pow2_[static_cast<std::size_t>(power)], significand));
    } else {
      // Dividing by 2^n equals multiplying by 5^n and dividing by 10^n, so the digits stay whole.
      // For 0.5 they are a 5 and 23 zeros, shifted by -24, which puts the first digit at 10^-1.
      digits = text(times(pow5_[static_cast<std::size_t>(-power)], significand));
      point_shift = power;
    }
    int first_place = static_cast<int>(digits.size()) - 1 + point_shift;  // power of ten of digits[0]
    // The padding is for integers such as 8388608, which have seven digits and no eighth to round
    // by.
    std::string eight = (digits + "00000000").substr(0, 8);
    std::uint32_t kept = static_cast<std::uint32_t>(std::stoul(eight.substr(0, 7)));
    // The digits are exact, so the eighth alone tells whether the rest is at least half a unit.
    if (eight[7] >= '5') {
      ++kept;
    }
    // 99999995 rounds up to 10000000, one digit too many; it is cut back to seven and the first
    // place moves up by one.
    if (kept == 10000000) {
      kept = 1000000;
      ++first_place;
    }
    std::string d = std::to_string(kept);
    while (d.back() == '0') {
      d.pop_back();
    }
    // The power of ten of the last digit kept: 0.0123 keeps 123 from place -2, so it ends at -4.
    const int last_place = first_place - static_cast<int>(d.size()) + 1;
    if (first_place <= 6 && last_place >= -7) {
      // Lay the digits out over places 6 .. -7 and cut away the unused ends.
      std::string positions(14, '0');  // places 6 down to -7
      for (std::size_t i = 0; i < d.size(); ++i) {
        // Index 0 is place 6. For 87.5 the first place is 1, so 875 starts at index 5 and leaves
        // 87 before the point and 5 after it.
        positions[static_cast<std::size_t>(6 - first_place) + i] = d[i];
      }
      std::string whole = positions.substr(0, 7);
      std::string fraction = positions.substr(7);
      // With no whole part the search gives npos and everything is erased, which is why 0.5 prints
      // as .5 with no zero.
      whole.erase(0, whole.find_first_not_of('0'));
      fraction.erase(fraction.find_last_not_of('0') + 1);
      return sign + whole + (fraction.empty() ? "" : "." + fraction);
    }
    std::string mantissa = d.size() > 1 ? d.substr(0, 1) + "." + d.substr(1) : d;
    const int x = first_place;
    const std::string exponent = std::to_string(x < 0 ? -x : x);
    return sign + mantissa + (x < 0 ? "E-" : "E+") + (exponent.size() < 2 ? "0" : "") + exponent;
  }

 private:
  using Big = std::vector<std::uint32_t>;  // base 10^9, least significant limb first
  // A limb times a 32-bit factor plus the carry stays below 2^64.
  static constexpr std::uint64_t kBase = 1000000000;

  static Big times(const Big& a, std::uint32_t factor) {
    Big out;
    std::uint64_t carry = 0;
    for (const std::uint32_t limb : a) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      out.push_back(static_cast<std::uint32_t>(product % kBase));
      carry = product / kBase;
    }
    while (carry != 0) {
      out.push_back(static_cast<std::uint32_t>(carry % kBase));
      carry /= kBase;
    }
    return out;
  }
  static std::string text(const Big& a) {
    std::string out = std::to_string(a.back());
    for (auto it = a.rbegin() + 1; it != a.rend(); ++it) {
      const std::string limb = std::to_string(*it);
      // Each lower limb needs its nine digits: the limbs 5 and 1 mean 1000000005, not 15.
      out += std::string(9 - limb.size(), '0') + limb;
    }
    return out;
  }

  std::vector<Big> pow2_;
  std::vector<Big> pow5_;
};

TEST(FormatNumber, MatchesExactDecimalForRandomFloats) {
  const ExactDecimal reference;
  // A fixed seed repeats the same floats on every run.
  std::mt19937 generator(20240601);
  int checked = 0;
  int mismatches = 0;
  while (checked < 200000) {
    const std::uint32_t bits = static_cast<std::uint32_t>(generator());
    if (((bits >> 23) & 0xFF) == 0xFF) {
      continue;  // infinities and NaNs are never printed
    }
    ++checked;
    const std::string expected = reference.format(bits);
    const std::string actual = formatNumber(std::bit_cast<Real>(bits));
    // Every mismatch is counted, but the first ten are reported in detail.
    if (actual != expected && ++mismatches <= 10) {
      ADD_FAILURE() << std::hex << "bits 0x" << bits << ": got \"" << actual << "\", expected \"" << expected
                    << "\"";
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(FormatNumber, ReferenceAgreesOnHandPickedValues) {
  // Guards the reference itself against sharing a fault with the code under test.
  const ExactDecimal reference;
  struct Case {
    Real value;
    const char* text;
  };
  const Case cases[] = {
      {1e-20f, " 1E-20"}, {12345665.0f, " 1.234567E+07"},  {0.0000001f, " .0000001"}, {-0.5f, "-.5"},
      {100.0f, " 100"},   {FLT_TRUE_MIN, " 1.401298E-45"}, {87.5f, " 87.5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(reference.format(std::bit_cast<std::uint32_t>(c.value)), c.text);
  }
}

TEST(PrintNumber, FitCheckCountsTheTrailingSpace) {
  struct Case {
    Real value;
    int start_column;
    PrintEnding ending;
    CursorPos after;
  };
  // The width tested for fit includes the trailing space. From column 78, " 5 " takes 78 to 80 and
  // stays, while " 10 " would need column 81, so it starts on row 2 and ends at column 5.
  const Case cases[] = {
      {5.0f, 78, PrintEnding::stay, {1, 81}},     // " 5 " just fits
      {10.0f, 78, PrintEnding::stay, {2, 5}},     // " 10 " does not: next row first
      {100.0f, 1, PrintEnding::lineEnd, {2, 1}},  // " 100 " then the line end
      {5.0f, 1, PrintEnding::nextZone, {1, 15}},  // a card value, then the next zone
      {-3.0f, 77, PrintEnding::stay, {1, 80}},    // "-3 " is three codes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " from column " << c.start_column);
    TextScreen screen;
    screen.initScreen();
    screen.setCursor(1, c.start_column);
    printNumber(screen, c.value, c.ending);
    EXPECT_EQ(screen.getCursor(), c.after);
  }
}

TEST(PrintNumber, LabelIsFollowedByTheSignPosition) {
  TextScreen screen;
  screen.initScreen();
  screen.printText("CREDITS", PrintEnding::stay);
  printNumber(screen, 100.0f, PrintEnding::lineEnd);
  // The number brings its own blank in the sign position, so the label needs none; the thirteenth
  // column is an untouched cell.
  EXPECT_EQ(screen.rowText(1).substr(0, 13), "CREDITS 100  ");
  EXPECT_EQ(screen.getCursor(), (CursorPos{2, 1}));
}

}  // namespace
}  // namespace vellora
