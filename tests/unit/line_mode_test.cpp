#include "terminal/line_mode.h"

#include <gtest/gtest.h>

#include <string>

namespace vellora::terminal {
namespace {

TEST(LineModeEcho, TakesBackWhatChangedThenWritesTheRest) {
  struct Case {
    std::string shown;
    std::string answer;
    std::string written;
  };
  const Case cases[] = {
      {"", "2", "2"},
      {"2", "25", "5"},
      {"25", "2", "\b \b"},
      {"25", "", "\b \b\b \b"},
      // An edit inside the line (Left, Del, insert mode) takes back from the first change on.
      {"125", "15", "\b \b\b \b5"},
      {"15", "105", "\b \b05"},
      {"7", "7", ""},
      // A character beyond ASCII is one character to take back, whatever its length in UTF-8.
      {"1\xC3\xA9", "1", "\b \b"},
      {"\xC3\xA9", "\xC3\xA8", "\b \b\xC3\xA8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown + " -> " + c.answer);
    EXPECT_EQ(echoChange(c.shown, c.answer), c.written);
  }
}

}  // namespace
}  // namespace vellora::terminal
