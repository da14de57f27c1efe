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
  EXPECT_TRUE(session.screenMatches({{1, "CREDITS 100"},
                                     {2, "BET? -2E38"},
                                     {3, ""},
                                     {4, session.rowText(4)},
                                     {5, ""},
                                     {6, std::string(kEndPrompt)},
                                     {7, ""}}));
  EXPECT_TRUE(session.altScreen());

  session.sendKeys(" ");
  const ExitStatus status = session.waitExit();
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
      session.screenMatches({{1, "CREDITS 100"}, {2, "BET? 12*Break*"}, {3, std::string(kEndPrompt)}}));

  session.sendKeys("\r");
  const ExitStatus status = session.waitExit();
  ASSERT_TRUE(status.exited);
  EXPECT_EQ(status.code, 130);
  EXPECT_FALSE(status.by_signal);
  expectTerminalGivenBack(session);
}

TEST(ProgramEndings, RedirectedAnswersRunOut) {
  // The title's pause takes one byte, the bet a line; the first question of the round finds the
  // end of the input.
  Launch launch = gameLaunch(TimeOfDay{12, 0, 0});
  launch.redirected_stdin = "x10\r";
  launch.capture_stderr = true;
  PtySession session(launch);
  const ExitStatus status = session.waitExit();
  ASSERT_TRUE(status.exited) << session.screenDump();
  EXPECT_EQ(status.code, 1);
  // The answers were echoed on the terminal as if typed.
  EXPECT_NE(session.transcript().find("BET? 10"), std::string::npos);
  EXPECT_NE(session.stderrText().find("Input past end of file in module VELLAR   at address "),
            std::string::npos)
      << session.stderrText();
  // Input that is not the keyboard gets no end-of-run prompt.
  EXPECT_EQ(session.transcript().find(kEndPrompt), std::string::npos);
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
  EXPECT_EQ(session.transcript().find(kEndPrompt), std::string::npos);
  expectTerminalGivenBack(session);
}

INSTANTIATE_TEST_SUITE_P(ProgramEndings, StopSignal, testing::Values(SIGTERM, SIGINT, SIGHUP),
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
  const Case cases[] = {{"NO87=  coprocessor off", "coprocessor off\r\n"}, {"NO87=   ", ""}, {"NO87=", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    Launch launch = gameLaunch();
    launch.extra_env = {c.setting};
    PtySession session(launch);
    ASSERT_TRUE(session.waitForText(22, kPausePrompt));
    const std::string first(c.first_output);
    EXPECT_EQ(session.transcript().compare(0, first.size(), first), 0) << session.transcript().substr(0, 40);
    if (first.empty()) {
      EXPECT_EQ(session.transcript().find("coprocessor"), std::string::npos);
      EXPECT_EQ(session.transcript().front(), '\x1b');
    }
  }
}

}  // namespace
}  // namespace vellora::e2e
