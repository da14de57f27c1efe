// The harness itself, against small shell programs whose output is known, so that a fault in the
// game's tests cannot hide behind a fault in the harness.
#include "e2e/pty_session.h"

#include <signal.h>

namespace vellora::e2e {
namespace {

Launch shell(const std::string& script, int rows = 30, int cols = 80) {
  Launch launch;
  launch.argv = {"/bin/sh", "-c", script};
  launch.rows = rows;
  launch.cols = cols;
  return launch;
}

TEST(PtySession, ReadsBackTextColoursAndExitStatus) {
  struct Case {
    const char* script;
    int row;
    const char* text;
    int exit_code;
    bool by_signal;
  };
  // The doubled backslashes leave the escapes for the shell's printf. Moving to row 30, column 5
  // puts four blanks before "far". SIGTERM is 15, so the killed script gives 128 + 15 = 143. In
  // the last case the answer is six bytes long, hence min 6, and its escape byte is shown as E so
  // that it can be read back from the screen.
  const Case cases[] = {
      {"printf 'one\\r\\ntwo'; exit 3", 2, "two", 3, false},
      {"printf '\\033[30;5Hfar'", 30, "    far", 0, false},
      {"printf '\\342\\226\\221\\342\\226\\222x'", 1, "░▒x", 0, false},
      {"printf 'bye'; kill -TERM $$", 1, "bye", 143, true},
      // The terminal's answer to a cursor position query reaches the program.
      {"stty -icanon -echo min 6; printf '\\033[6n'; r=$(dd bs=6 count=1 2>/dev/null);"
       " printf '\\r%s' \"$(printf %s \"$r\" | tr '\\033' E)\"",
       1, "E[1;1R", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    PtySession session(shell(c.script));
    EXPECT_TRUE(session.waitForText(c.row, c.text));
    ExitStatus status = session.waitExit();
    // This holds for the script killed by a signal too: exited means that the child has ended, and
    // by_signal tells how.
    EXPECT_TRUE(status.exited);
    EXPECT_EQ(status.code, c.exit_code);
    EXPECT_EQ(status.by_signal, c.by_signal);
  }
}

TEST(PtySession, MapsColoursToPaletteIndices) {
  // Code 31 is index 1, the bright 94 is 8 + 4 = 12, and 38;5;10 names index 10 directly. After
  // the reset the colour is the terminal's default, read as -1. Code 46 sets background 6.
  PtySession session(shell("printf '\\033[31mR\\033[94mB\\033[38;5;10mG\\033[0mD\\033[46m \\033[0m'"));
  ASSERT_TRUE(session.waitForText(1, "RBGD"));
  EXPECT_EQ(session.colourAt(1, 1), 1);
  EXPECT_EQ(session.colourAt(1, 2), 12);
  EXPECT_EQ(session.colourAt(1, 3), 10);
  EXPECT_EQ(session.colourAt(1, 4), -1);
  EXPECT_EQ(session.backgroundAt(1, 5), 6);
}

TEST(PtySession, ReadsTheGamesFixedIndexesAsTheStandardColoursTheyStandFor) {
  PtySession session(
      shell("printf '\\033[38;5;124mR\\033[38;5;63mB\\033[38;5;200mX\\033[1;31mb\\033[0;48;5;16m \\033[0m'"));
  ASSERT_TRUE(session.waitForText(1, "RBXb"));
  struct Case {
    int col;
    int index;
    int standard;
    bool bold;
  };
  // 124 reads as red 1 and 63 as bright blue 12, while 200 has no standard colour here and stays
  // itself. Bold red stays 1 with the bold flag set and is not raised to the bright 9.
  const Case cases[] = {{1, 124, 1, false}, {2, 63, 12, false}, {3, 200, 200, false}, {4, 1, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.col);
    EXPECT_EQ(session.colourIndexAt(1, c.col), c.index);
    EXPECT_EQ(session.colourAt(1, c.col), c.standard);
    EXPECT_EQ(session.boldAt(1, c.col), c.bold);
  }
  // The index function gives the number as it was sent, and backgroundAt the standard colour it is
  // read as, here 16 and 0.
  EXPECT_EQ(session.backgroundIndexAt(1, 5), 16);
  EXPECT_EQ(session.backgroundAt(1, 5), 0);
  EXPECT_EQ(session.backgroundIndexAt(1, 1), -1);
}

TEST(PtySession, SettingsReplaceTheDefaultsOrAreLeftOut) {
  struct Case {
    std::vector<std::string> extra_env;
    std::vector<std::string> unset_env;
    const char* seen;
  };
  const Case cases[] = {
      {{}, {}, "xterm-256color|C.UTF-8"},
      {{"TERM=dumb"}, {}, "dumb|C.UTF-8"},
      {{}, {"TERM"}, "(unset)|C.UTF-8"},
      {{"LANG=C"}, {"TERM"}, "(unset)|C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seen);
    // The form ${TERM-(unset)} gives its fallback only when the variable is missing, so a TERM
    // that was merely emptied would not pass for one left out.
    Launch launch = shell("printf '%s|%s' \"${TERM-(unset)}\" \"$LANG\"");
    launch.extra_env = c.extra_env;
    launch.unset_env = c.unset_env;
    PtySession session(launch);
    EXPECT_TRUE(session.waitForText(1, c.seen));
    EXPECT_EQ(session.waitExit().code, 0);
    EXPECT_EQ(session.rowText(1), c.seen);
  }
}

TEST(PtySession, WithoutATerminalTheChildHasNoneAndItsOutputIsTheTranscript) {
  // Each word is printed only when its check fails to find a terminal. The /dev/tty test runs in a
  // subshell because a failed redirection on the ":" builtin may end the shell itself, and its
  // error text is thrown away so that standard error holds "oops" alone.
  Launch launch = shell(
      "test -t 0 || printf 'in '; test -t 1 || printf 'out '; (: </dev/tty) 2>/dev/null || printf 'tty'; "
      "echo oops >&2; exit 4");
  launch.no_terminal = true;
  PtySession session(launch);
  const ExitStatus status = session.waitExit();
  EXPECT_EQ(status.code, 4);
  EXPECT_EQ(session.output(), "in out tty");
  EXPECT_EQ(session.stderrText(), "oops\n");
}

TEST(PtySession, TracksTheAlternateScreenAndTheBell) {
  // The read keeps the script on the alternate screen until a key comes; without it the screen
  // could be gone before the checks.
  PtySession session(
      shell("printf 'main'; printf '\\033[?1049h\\033[Halt\\a\\a'; read x; printf '\\033[?1049l'"));
  ASSERT_TRUE(session.waitForText(1, "alt"));
  EXPECT_TRUE(session.altScreen());
  EXPECT_EQ(session.bellCount(), 2);
  // The terminal's line discipline turns the carriage return into the line feed that ends the
  // read.
  session.sendKeys("\r");
  ASSERT_EQ(session.waitExit().code, 0);
  EXPECT_FALSE(session.altScreen());
  EXPECT_EQ(session.rowText(1), "main");
  // The contents of the alternate screen can still be read after the child has left it.
  EXPECT_TRUE(rowsMatch(session.lastAlternateScreen(), {{1, "alt"}, {2, ""}}));
}

TEST(PtySession, FeedsRedirectedInputAndCapturesStandardError) {
  // tr stops only at the end of its input, so the echo after it also shows that the redirected
  // input is closed once it has been fed.
  Launch launch = shell("tr a-z A-Z; echo oops >&2");
  launch.redirected_stdin = "abc\n";
  launch.capture_stderr = true;
  PtySession session(launch);
  EXPECT_TRUE(session.waitForText(1, "ABC"));
  EXPECT_EQ(session.waitExit().code, 0);
  EXPECT_EQ(session.stderrText(), "oops\n");
  // The captured text must not appear on the terminal as well.
  EXPECT_EQ(session.rowText(2), "");
}

TEST(PtySession, ResizeReachesTheChildAsSigwinch) {
  // A shell runs a trap only after its foreground command ends, but a trapped signal interrupts
  // wait at once. That is why the sleep is in the background.
  PtySession session(shell("trap 'stty size; exit 0' WINCH; printf ready; sleep 10 & wait", 20, 70));
  // "ready" is printed after the trap is set, so the resize cannot arrive too early.
  ASSERT_TRUE(session.waitForText(1, "ready"));
  session.resize(30, 80);
  EXPECT_TRUE(session.waitForText(1, "ready30 80"));
  EXPECT_EQ(session.waitExit().code, 0);
}

TEST(PtySession, HangUpEndsTheChild) {
  // exec puts sleep in the shell's place, so the child that is waited for is the one the hang-up
  // ends.
  PtySession session(shell("printf ready; exec sleep 10"));
  ASSERT_TRUE(session.waitForText(1, "ready"));
  session.hangUp();
  ExitStatus status = session.waitExit(1s);
  ASSERT_TRUE(status.exited);
  EXPECT_EQ(status.code, 128 + SIGHUP);
}

TEST(PtySession, SeesChangedTerminalModes) {
  struct Case {
    const char* script;
    bool same;
  };
  // The first script changes the modes and puts the saved ones back, the second leaves raw mode
  // behind, and the third changes nothing but one control character, which must count as a
  // difference too.
  const Case cases[] = {{"s=$(stty -g); stty raw -echo; stty \"$s\"", true},
                        {"stty raw -echo", false},
                        {"stty intr ^A", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    PtySession session(shell(c.script));
    ASSERT_TRUE(session.waitExit().exited);
    // A difference is the right result for some cases, so the answer is turned into a bool and
    // compared with the expected one.
    EXPECT_EQ(static_cast<bool>(sameModes(session.modesAtStart(), session.modesNow())), c.same);
  }
}

TEST(PtySession, FrozenClockReachesTheChild) {
  Launch launch = shell("date '+%F %T'");
  launch.frozen_time = "2024-03-05 12:34:56";
  PtySession session(launch);
  // The seconds must match as well, however long the child took to start.
  EXPECT_TRUE(session.waitForText(1, "2024-03-05 12:34:56"));
  EXPECT_EQ(session.waitExit().code, 0);
}

}  // namespace
}  // namespace vellora::e2e
