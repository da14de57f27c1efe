#include "console/number_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "support/fakes.h"

namespace vellora {
namespace {

// What the question does with one typed line.
enum class Outcome { value, redo, overflow, typeMismatch };

const char* nameOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::value:
      return "value";
    case Outcome::redo:
      return "Redo from start";
    case Outcome::overflow:
      return "Overflow, Redo from start";
    case Outcome::typeMismatch:
      return "Type mismatch, Redo from start";
  }
  return "?";
}

std::string trimmedRow(const TextScreen& screen, int row) {
  std::string text = screen.rowText(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool sameBits(Real a, Real b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Types `line` at the question, then a second answer 7 in case the first is refused, and reads
// the outcome off the screen: the rows below the typed line say whether it was refused and why.
struct Asked {
  Outcome outcome = Outcome::value;
  Real value = 0;
};

Asked ask(std::string_view line) {
  test::FakeConsole fake;
  fake.keys.type(line).type("\r").type("7\r");
  Asked asked;
  asked.value = fake.console.inputNumber("N");
  const TextScreen& screen = fake.console.screen();
  const std::string row3 = trimmedRow(screen, 3);
  if (row3.empty()) {
    asked.outcome = Outcome::value;
  } else if (row3 == "Redo from start") {
    asked.outcome = Outcome::redo;
  } else if (row3 == "Overflow" && trimmedRow(screen, 4) == "Redo from start") {
    asked.outcome = Outcome::overflow;
  } else if (row3 == "Type mismatch" && trimmedRow(screen, 4) == "Redo from start") {
    asked.outcome = Outcome::typeMismatch;
  } else {
    ADD_FAILURE() << "unexpected screen:\n" << screen.toString();
  }
  return asked;
}

TEST(NumberReader, TypedLinesAndWhatTheQuestionDoesWithThem) {
  struct Case {
    std::string typed;
    Outcome outcome;
    Real value;  // for Outcome::value
  };
  const Case cases[] = {
      {"", Outcome::value, 0},
      {"     ", Outcome::value, 0},
      {"  42  ", Outcome::value, 42},
      {"4 2", Outcome::value, 42},
      {"-7.5", Outcome::value, -7.5F},
      {"+.25", Outcome::value, 0.25F},
      {"1e3", Outcome::value, 1000},
      {"1D3", Outcome::value, 1000},
      {"1 E 3", Outcome::value, 1000},
      {"2E", Outcome::value, 2},
      {"2E+", Outcome::value, 2},
      {"E5", Outcome::value, 0},
      {"-", Outcome::value, 0},
      {".", Outcome::value, 0},
      {"!", Outcome::value, 0},
      {"&H1F", Outcome::value, 31},
      {"&h1f", Outcome::value, 31},
      {"&HFFFF", Outcome::value, -1},
      {"&HFFFF&", Outcome::value, 65535},
      {"&17", Outcome::value, 15},
      {"&O17", Outcome::value, 15},
      {"&", Outcome::value, 0},
      {"5%", Outcome::value, 5},
      {"5!", Outcome::value, 5},
      {"5#", Outcome::value, 5},
      {"5&", Outcome::value, 5},
      {"5 #", Outcome::value, 5},
      {"40000%", Outcome::typeMismatch, 0},
      {"2.5&", Outcome::typeMismatch, 0},
      {"1E2%", Outcome::typeMismatch, 0},
      {"%", Outcome::typeMismatch, 0},
      {"1E400%", Outcome::typeMismatch, 0},
      {"1e39", Outcome::overflow, 0},
      {"-4E38", Outcome::overflow, 0},
      {"1E400", Outcome::overflow, 0},
      {"1e39x", Outcome::overflow, 0},
      {"1e-50", Outcome::value, 0},
      {"1,2", Outcome::redo, 0},
      {"12abc", Outcome::redo, 0},
      {"abc", Outcome::redo, 0},
      {"$5", Outcome::redo, 0},
      {"5-", Outcome::redo, 0},
      {"1.2.3", Outcome::redo, 0},
      {"&H 1F", Outcome::redo, 0},
      // 19 digits: only the first 18 count, the 19th as a zero. This one lies where it matters:
      // the 18 digits round to a double that is a tie between two singles (resolved to the even
      // one), while all 19 digits, or rounding straight to single, would give the single above.
      {"1152921848204230785", Outcome::value, 1152921779484753920.0F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("typed \"" + c.typed + "\"");
    const Asked asked = ask(c.typed);
    EXPECT_EQ(nameOf(asked.outcome), std::string(nameOf(c.outcome)));
    const Real expected = c.outcome == Outcome::value ? c.value : Real{7};
    EXPECT_TRUE(sameBits(asked.value, expected)) << asked.value << " instead of " << expected;
  }
}

// The rules behind the table, read directly: two's complement readings, the ranges of the type
// marks, the limits of the Real range, and where the number ends.
TEST(NumberReader, ParsesValuesMarksAndEnds) {
  struct Case {
    std::string text;
    std::size_t start;
    NumberStatus status;
    Real value;
    std::size_t end;  // checked when status is ok
  };
  constexpr auto ok = NumberStatus::ok;
  constexpr auto overflow = NumberStatus::overflow;
  constexpr auto mismatch = NumberStatus::typeMismatch;
  const Case cases[] = {
      {"&H8000", 0, ok, -32768, 6},
      {"&H7FFF", 0, ok, 32767, 6},
      {"&H10000", 0, ok, 65536, 7},
      {"&HFFFFFFFF", 0, ok, -1, 10},
      {"&H-FFFF", 0, ok, -65535, 7},
      {"&H-1", 0, ok, -1, 4},
      {"&H+10", 0, ok, 16, 5},
      {"&o777", 0, ok, 511, 5},
      {"&18", 0, ok, 1, 2},  // 8 is not an octal digit: the number ends there
      {"&H7FFFFFFF&", 0, ok, 2147483647.0F, 11},
      {"&HFFFF%", 0, ok, -1, 7},
      {"&H10000%", 0, mismatch, 0, 0},
      {"&H-8001%", 0, mismatch, 0, 0},
      {"&HFFFFFFFF&", 0, mismatch, 0, 0},
      {"&H100000000", 0, overflow, 0, 0},
      {"&H00000000FF", 0, ok, 255, 12},     // leading zeros are not extra bits
      {"&H100000000%", 0, mismatch, 0, 0},  // the mark is judged first
      {"32767%", 0, ok, 32767, 6},
      {"-32768%", 0, ok, -32768, 7},
      {"32768%", 0, mismatch, 0, 0},
      {"-32769%", 0, mismatch, 0, 0},
      {"2147483647&", 0, ok, 2147483648.0F, 11},
      {"-2147483648&", 0, ok, -2147483648.0F, 12},
      {"2147483648&", 0, mismatch, 0, 0},
      {"5 %", 0, ok, 5, 3},
      {"3.4028235E38", 0, ok, std::numeric_limits<Real>::max(), 12},
      {"3.4028236E38", 0, overflow, 0, 0},
      {"1E99999", 0, overflow, 0, 0},
      {"1E-99999", 0, ok, 0, 8},
      {"1D308", 0, overflow, 0, 0},  // a double, but beyond the single range
      {"1D309", 0, overflow, 0, 0},
      {"-0", 0, ok, 0, 2},
      {"-1e-50", 0, ok, 0, 6},
      {"0." + std::string(44, '0') + "1", 0, ok, std::numeric_limits<Real>::denorm_min(), 47},
      {"0000000000000000000001", 0, ok, 1, 22},  // leading zeros are not significant
      {"1234567890123456789012e-21", 0, ok, 1.23456789F, 26},
      {"12 34 x", 0, ok, 1234, 5},
      {"1.5.5", 0, ok, 1.5F, 3},
      {"x=  -3", 3, ok, -3, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\" from " + std::to_string(c.start));
    const ParsedNumber parsed = parseNumber(c.text, c.start);
    EXPECT_EQ(static_cast<int>(parsed.status), static_cast<int>(c.status));
    if (c.status == ok) {
      EXPECT_TRUE(sameBits(parsed.value, c.value)) << parsed.value << " instead of " << c.value;
      EXPECT_EQ(parsed.end, c.end);
    }
  }
}

}  // namespace
}  // namespace vellora
