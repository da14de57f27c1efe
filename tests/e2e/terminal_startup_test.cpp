// The terminal's start-up checks, on the real program: each failure is one plain sentence on
// standard error and exit status 1, with nothing drawn and the terminal left as it was found.
#include <string>

#include "e2e/pty_session.h"

namespace vellora::e2e {
namespace {

// Standard error gets a pipe of its own here; on the terminal, the message would land in output(),
// which the tests require to be empty.
Launch program() {
  Launch launch;
  launch.argv = {gamePath()};
  launch.capture_stderr = true;
  return launch;
}

TEST(TerminalStartup, EachFailureIsOneSentenceAndStatusOneWithTheTerminalUntouched) {
  struct Case {
    const char* what;
    std::vector<std::string> extra_env;
    std::vector<std::string> unset_env;
    const char* message;
  };
  // In the third case the ESC byte comes back as the four characters \x1b and the backslash as
  // \x5c, so the message holds nothing the terminal would act on.
  const Case cases[] = {
      {"TERM not set",
       {},
       {"TERM"},
       "vellora: TERM is not set, so the type of the terminal is not known; set it to the terminal's type, "
       "for example TERM=xterm-256color\n"},
      {"unknown terminal type",
       {"TERM=vt9000"},
       {},
       "vellora: unknown terminal type \"vt9000\" (there is no terminal description for it); set TERM to the "
       "terminal's type, for example TERM=xterm-256color\n"},
      {"an unknown type that would act on the terminal if shown as it is",
       {"TERM=\x1b[2Jvt\\x"},
       {},
       "vellora: unknown terminal type \"\\x1b[2Jvt\\x5cx\" (there is no terminal description for it); set "
       "TERM "
       "to the terminal's type, for example TERM=xterm-256color\n"},
      {"a terminal that cannot place the cursor",
       {"TERM=dumb"},
       {},
       "vellora: the terminal type \"dumb\" cannot place the cursor or clear the screen, which the game "
       "needs; "
       "play in a terminal that can, for example with TERM=xterm-256color\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Launch launch = program();
    launch.extra_env = c.extra_env;
    // The session's default environment sets TERM, so the first case has to remove it; leaving it
    // out of extra_env would not do.
    launch.unset_env = c.unset_env;
    PtySession session(launch);
    const ExitStatus status = session.waitExit();
    // A wait that times out returns a default ExitStatus whose code means nothing, so the test
    // stops here.
    ASSERT_TRUE(status.exited);
    EXPECT_FALSE(status.by_signal);
    EXPECT_EQ(status.code, 1);
    EXPECT_EQ(session.stderrText(), c.message);
    EXPECT_EQ(session.output(), "") << "nothing may reach the terminal";
    EXPECT_TRUE(sameModes(session.modesAtStart(), session.modesNow()));
  }
}

TEST(TerminalStartup, WithoutAnyTerminalItSaysSo) {
  Launch launch = program();
  launch.no_terminal = true;
  PtySession session(launch);
  const ExitStatus status = session.waitExit();
  ASSERT_TRUE(status.exited);
  EXPECT_FALSE(status.by_signal);
  EXPECT_EQ(status.code, 1);
  const std::string& message = session.stderrText();
  // rfind from position 0 can match only at the very start, so this checks the prefix.
  EXPECT_EQ(message.rfind("vellora: ", 0), 0u) << message;
  EXPECT_NE(message.find("terminal"), std::string::npos) << message;
  // The first newline has to be the last character. An empty message would pass this line, as npos
  // equals 0 - 1, but not the prefix check.
  EXPECT_EQ(message.find('\n'), message.size() - 1) << "one line: " << message;
  EXPECT_EQ(session.output(), "") << "nothing on standard output";
}

}  // namespace
}  // namespace vellora::e2e
