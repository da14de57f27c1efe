// Answers from a file: a line feed that does not follow a carriage return ends the line as the
// carriage return does, so a file with LF line ends plays the same game as one with CR LF.
#include <string>

#include "e2e/pty_session.h"

namespace vellora::e2e {
namespace {

struct Played {
  ExitStatus status;
  std::vector<std::string> last_screen;
  std::string report;
};

Played play(const std::string& answers) {
  Launch launch;
  launch.argv = {gamePath()};
  // The same deal for both files.
  launch.frozen_time = "2024-03-05 12:34:56";
  launch.redirected_stdin = answers;
  launch.capture_stderr = true;
  PtySession session(launch);
  Played played;
  played.status = session.waitExit(10s);
  played.last_screen = session.lastAlternateScreen();
  played.report = session.stderrText();
  return played;
}

int rowOf(const std::vector<std::string>& rows, const std::string& text) {
  for (std::size_t row = 0; row < rows.size(); ++row) {
    if (rows[row] == text) {
      return static_cast<int>(row) + 1;
    }
  }
  return 0;
}

TEST(RedirectedInput, LfAndCrLfFilesPlayTheSameGame) {
  // A key for the title's pause, a bet above the credits (asked again), a line that is no number,
  // a bet of 10, then 2 at the first question of the round; the input ends in the round.
  const Played crlf = play("x500\r\nabc\r\n10\r\n2\r\n");
  const Played lf = play("x500\nabc\n10\n2\n");
  ASSERT_TRUE(crlf.status.exited);
  ASSERT_TRUE(lf.status.exited);
  EXPECT_EQ(lf.status.code, crlf.status.code);
  EXPECT_NE(crlf.report.find("Input past end of file"), std::string::npos) << crlf.report;
  EXPECT_EQ(lf.report, crlf.report);
  EXPECT_EQ(lf.last_screen, crlf.last_screen);
  EXPECT_FALSE(crlf.last_screen.empty());

  // Each line was one answer, with nothing of its line end shown: the bet above the credits is
  // asked again, the line that is no number refused.
  const Played first = play("x500\nabc\n");
  const int bet = rowOf(first.last_screen, "BET? 500");
  ASSERT_NE(bet, 0) << rowsMatch(first.last_screen, {});
  EXPECT_TRUE(rowsMatch(first.last_screen, {{bet + 1, "CREDITS 100"},
                                            {bet + 2, "BET? abc"},
                                            {bet + 3, ""},
                                            {bet + 4, "Redo from start"},
                                            {bet + 5, "BET?"}}));
}

}  // namespace
}  // namespace vellora::e2e
