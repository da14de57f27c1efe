// Every way the program ends, each checked for its report, its exit status and the terminal it
// leaves behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>

#include "e2e/deals.h"
#include "e2e/game_driver.h"

namespace vellora::e2e {
namespace {

const std::regex kOverflowReport("Overflow in module VELLAR   at address [0-9A-F]{4}:[0-9A-F]{4}");

// The end-of-run prompt throws away keys typed before it has been seen for a moment, so the key is
// pressed again until the program ends.
ExitStatus pressKeyUntilExit(PtySession& session, std::string_view key) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    session.sendKeys(key);
    const ExitStatus status = session.waitExit(300ms);
    if (status.exited) {
      return status;
    }
  }
  return ExitStatus{};
}

void expectTerminalGivenBack(const PtySession& session) {
  EXPECT_FALSE(session.altScreen()) << session.screenDump();
  EXPECT_TRUE(sameModes(session.modesAtStart(), session.modesNow()));
}

TEST(ProgramEndings, FatalErrorIsReportedOnTheGamesScreen) {
  Launch launch = gameLaunch();
  launch.capture_stderr = true;
  PtySession session(launch);
  ASSERT_NO_FATAL_FAILURE(passTitle(session));
  // Twice the bet, the payout, leaves the single range.
  placeBet(session, "-2E38");
  ASSERT_TRUE(session.waitForText(6, kEndPrompt));
  EXPECT_TRUE(std::regex_match(session.rowText(4), kOverflowReport)) << session.screenDump();
  EXPECT_TRUE(session.waitForScreen({{1, "CREDITS 100"},
                                     {2, "BET? -2E38"},
                                     {3, ""},
                                     {4, session.rowText(4)},
                                     {5, ""},
                                     {6, std::string(kEndPrompt)},
                                     {7, ""}}));
  EXPECT_TRUE(session.altScreen());

  const ExitStatus status = pressKeyUntilExit(session, " ");
  ASSERT_TRUE(status.exited);
  EXPECT_EQ(status.code, 1);
  EXPECT_FALSE(status.by_signal);
  expectTerminalGivenBack(session);
  // The report stays visible in the shell once the game's screen is gone.
  std::smatch found;
  EXPECT_TRUE(std::regex_search(session.stderrText(), found, kOverflowReport)) << session.stderrText();
  EXPECT_EQ(session.stderrText().find("Sanitizer"), std::string::npos) << session.stderrText();
}

TEST(ProgramEndings, BreakWhileAnAnswerIsTyped) {
  PtySession session(gameLaunch());
  ASSERT_NO_FATAL_FAILURE(passTitle(session));
  session.sendKeys("12");
  ASSERT_TRUE(session.waitForText(2, "BET? 12"));
  session.sendKeys("\x03");
  ASSERT_TRUE(session.waitForText(3, kEndPrompt));
  EXPECT_TRUE(
      session.waitForScreen({{1, "CREDITS 100"}, {2, "BET? 12*Break*"}, {3, std::string(kEndPrompt)}}));

  const ExitStatus status = pressKeyUntilExit(session, "\r");
  ASSERT_TRUE(status.exited);
  EXPECT_EQ(status.code, 130);
  EXPECT_FALSE(status.by_signal);
  expectTerminalGivenBack(session);
}

TEST(ProgramEndings, RedirectedAnswersRunOut) {
  // The title's pause takes one byte, the bet a line; at noon the player's second card is an ace,
  // and its question finds the end of the input.
  const TimeOfDay noon{12, 0, 0};
  const Deal deal = dealsAt(noon, 1)[0];
  ASSERT_EQ(deal.player[1], 1);
  Launch launch = gameLaunch(noon);
  launch.redirected_stdin = "x10\r";
  launch.capture_stderr = true;
  PtySession session(launch);
  const ExitStatus status = session.waitExit();
  ASSERT_TRUE(status.exited) << session.screenDump();
  EXPECT_EQ(status.code, 1);
  // The game's screen was left at once from the question, with no end-of-run prompt for input
  // that is not the keyboard; the report stays behind on standard error.
  EXPECT_TRUE(
      rowsMatch(session.lastAlternateScreen(),
                {{1, "YOUR CARDS"}, {2, cardRow({deal.player[0], 1})}, {3, "YOU HAVE AN ACE. 1 OR 11?"}}));
  const std::regex report("Input past end of file in module VELLAR   at address [0-9A-F]{4}:[0-9A-F]{4}");
  EXPECT_EQ(session.output().find(kEndPrompt), std::string::npos);
  EXPECT_TRUE(std::regex_search(session.stderrText(), report)) << session.stderrText();
  expectTerminalGivenBack(session);
}

class StopSignal : public testing::TestWithParam<int> {};

TEST_P(StopSignal, EndsTheProgramAtOnce) {
  PtySession session(gameLaunch());
  ASSERT_NO_FATAL_FAILURE(passTitle(session));
  session.sendSignal(GetParam());
  const ExitStatus status = session.waitExit(1s);
  ASSERT_TRUE(status.exited) << "still running a second after the signal";
  EXPECT_EQ(status.code, 128 + GetParam());
  EXPECT_EQ(session.output().find(kEndPrompt), std::string::npos);
  expectTerminalGivenBack(session);
}

INSTANTIATE_TEST_SUITE_P(ProgramEndings, StopSignal, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

class CrashSignal : public testing::TestWithParam<int> {};

TEST_P(CrashSignal, GivesTheTerminalBackBeforeDying) {
  PtySession session(gameLaunch());
  ASSERT_NO_FATAL_FAILURE(passTitle(session));
  session.sendSignal(GetParam());
  const ExitStatus status = session.waitExit(2s);
  ASSERT_TRUE(status.exited) << "still running after the signal";
  EXPECT_TRUE(status.by_signal);
  EXPECT_EQ(status.code, 128 + GetParam());
  expectTerminalGivenBack(session);
}

INSTANTIATE_TEST_SUITE_P(ProgramEndings, CrashSignal, testing::Values(SIGSEGV, SIGABRT, SIGFPE, SIGBUS),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

TEST(ProgramEndings, HangUpEndsTheProgram) {
  PtySession session(gameLaunch());
  ASSERT_NO_FATAL_FAILURE(passTitle(session));
  session.hangUp();
  const ExitStatus status = session.waitExit(1s);
  ASSERT_TRUE(status.exited) << "still running a second after the terminal went away";
  EXPECT_EQ(status.code, 128 + SIGHUP);
}

TEST(ProgramEndings, No87ValueComesFirst) {
  struct Case {
    const char* setting;
    const char* first_output;  // "" when nothing is written before the screen
  };
  // The terminal's own line discipline turns the line feed of the program's CR LF into CR LF.
  const Case cases[] = {{"NO87=  coprocessor off", "coprocessor off\r\r\n"}, {"NO87=   ", ""}, {"NO87=", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    Launch launch = gameLaunch();
    launch.extra_env = {c.setting};
    PtySession session(launch);
    ASSERT_TRUE(session.waitForText(22, kPausePrompt));
    const std::string first(c.first_output);
    EXPECT_EQ(session.output().compare(0, first.size(), first), 0) << session.output().substr(0, 40);
    if (first.empty()) {
      EXPECT_EQ(session.output().find("coprocessor"), std::string::npos);
      EXPECT_EQ(session.output().front(), '\x1b');
    }
  }
}

}  // namespace
}  // namespace vellora::e2e
