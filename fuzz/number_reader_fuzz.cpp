// Fuzzes the number reader with arbitrary text and start positions. Beyond "never crashes", it
// checks what the question loop relies on (the end lies inside the text, a value is finite) and
// three properties any correct reader has: the result does not depend on characters after the
// end, on a leading space, or on the case of the letters.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/number_reader.h"

namespace {

void check(bool condition, const char* what, std::string_view text) {
  if (!condition) {
    std::fprintf(stderr, "number reader: %s for \"%.*s\"\n", what, static_cast<int>(text.size()),
                 text.data());
    std::abort();
  }
}

// `b` read the same number as `a`, ending `end_shift` characters later. A reader may or may not
// count skipped spaces of a number without digits as read, so `end_slack` allows one more.
bool same(const vellora::ParsedNumber& a, const vellora::ParsedNumber& b, std::size_t end_shift,
          std::size_t end_slack = 0) {
  if (a.status != b.status) {
    return false;
  }
  if (!a.ok()) {
    return true;
  }
  // Bitwise: -0 and 0 are different answers.
  const bool same_value = std::signbit(a.value) == std::signbit(b.value) && a.value == b.value;
  return same_value && b.end + end_slack >= a.end + end_shift && b.end <= a.end + end_shift + end_slack;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  // The first byte picks the start position; the rest is the text (a typed line is at most 255).
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t start = text.empty() ? 0 : data[0] % (text.size() + 1);

  const vellora::ParsedNumber result = vellora::parseNumber(text, start);
  if (!result.ok()) {
    return 0;
  }
  check(result.end >= start && result.end <= text.size(), "end outside the text", text);
  check(std::isfinite(result.value), "value not finite", text);

  const std::string_view upto_end = std::string_view(text).substr(0, result.end);
  check(same(result, vellora::parseNumber(upto_end, start), 0), "result depends on what follows the end",
        text);

  std::string spaced = text;
  spaced.insert(start, 1, ' ');
  check(same(result, vellora::parseNumber(spaced, start), 1, 1), "result depends on a leading space", text);

  std::string upper = text;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  check(same(result, vellora::parseNumber(upper, start), 0), "result depends on the case of letters", text);
  return 0;
}
