// The command line and the start-up failures of the real program, before any screen is drawn.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "e2e/pty_session.h"
#include "harness/spawn.h"

namespace vellora::e2e {
namespace {

// The two streams are kept apart so that a test can tell which one a message went to. The status
// stays at -1 until the program has been waited for.
struct PlainRun {
  int status = -1;  // the exit status, or 128 + the signal
  std::string out;
  std::string err;
};

// Runs the program with standard input on /dev/null and its output in pipes, in a session of its
// own (so without a controlling terminal), in `env` alone.
PlainRun runPlain(const std::vector<std::string>& arguments, const std::vector<std::string>& env) {
  harness::Command command;
  command.argv = {gamePath()};
  command.argv.insert(command.argv.end(), arguments.begin(), arguments.end());
  // Without this, a display set in the tester's own environment would reach the program and change
  // how it starts.
  command.inherit_environment = false;
  command.environment = env;
  command.fds = {{0, harness::Redirect::null()},
                 {1, harness::Redirect::pipeFromChild()},
                 {2, harness::Redirect::pipeFromChild()}};
  command.new_session = true;
  harness::Child child(command);
  harness::Fd pipes[2] = {child.takePipe(1), child.takePipe(2)};
  PlainRun run;
  // Index 0 is standard output and index 1 standard error in pipes, fds and texts alike, so the
  // three arrays must keep the same order.
  pollfd fds[2] = {{pipes[0].get(), POLLIN, 0}, {pipes[1].get(), POLLIN, 0}};
  std::string* texts[2] = {&run.out, &run.err};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int open_pipes = 2;
  while (open_pipes > 0 && std::chrono::steady_clock::now() < deadline) {
    // Each poll waits a second at most, so the deadline is looked at again even when the program
    // is silent. A timeout and an interrupted call both just go round again.
    if (::poll(fds, 2, 1000) <= 0) {
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event counts, not only POLLIN: a pipe whose writer has gone may report just POLLHUP,
      // and the read is what then finds the end.
      if (fds[i].fd >= 0 && fds[i].revents != 0) {
        char buffer[4096];
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          texts[i]->append(buffer, static_cast<std::size_t>(n));
        } else {
          pipes[i].reset();
          // poll skips negative descriptors, so the closed pipe keeps its place in the array
          // without waking the loop.
          fds[i].fd = -1;
          --open_pipes;
        }
      }
    }
  }
  // A pipe still open here means that the deadline passed. The kill comes before the wait below,
  // which could otherwise block for as long as the program runs.
  if (open_pipes > 0) {
    child.signal(SIGKILL);
    ADD_FAILURE() << "the program did not end";
  }
  // The wait comes after the pipes are drained: a program blocked on a full pipe would never end.
  run.status = child.wait().code;
  return run;
}

const std::vector<std::string> kPlainEnv = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "SDL_AUDIODRIVER=dummy"};

TEST(CommandLine, HelpAndVersionPrintAndExitAtOnce) {
  const PlainRun help = runPlain({"--help"}, kPlainEnv);
  EXPECT_EQ(help.status, 0);
  // rfind with position 0 can match only at the very start, so this means "begins with".
  EXPECT_EQ(help.out.rfind("Usage: vellora", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("--window"), std::string::npos);
  EXPECT_EQ(help.err, "");

  const PlainRun version = runPlain({"--version"}, kPlainEnv);
  EXPECT_EQ(version.status, 0);
  // The version is joined to the text by the compiler, so VELLORA_VERSION must be a string
  // literal.
  EXPECT_EQ(version.out, "vellora " VELLORA_VERSION "\n");
  EXPECT_EQ(version.err, "");
}

TEST(CommandLine, UnknownOptionIsOneLineOnStandardErrorAndStatusTwo) {
  // In each list the last word is the one refused, which is why the message is searched for
  // arguments.back() below.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--frobnicate"}, {"--scale", "zero"}, {"answers.txt"}}) {
    const PlainRun run = runPlain(arguments, kPlainEnv);
    SCOPED_TRACE(arguments.back());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // For an empty text the next check would compare npos with npos and pass, so emptiness is
    // ruled out first.
    ASSERT_FALSE(run.err.empty());
    // The first line feed is also the last character, so there is exactly one line.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(run.err.rfind("vellora: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(arguments.back()), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
  }
}

TEST(CommandLine, NoTerminalAndNoDisplayIsAPlainStartupFailure) {
  // The new session leaves no controlling terminal to fall back on, and kPlainEnv names no
  // display.
  const PlainRun run = runPlain({}, kPlainEnv);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.rfind("vellora: no terminal and no display", 0), 0u) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

TEST(CommandLine, HelpInATerminalDrawsNoScreenAndLeavesTheModes) {
  Launch launch;
  launch.argv = {gamePath(), "--help"};
  PtySession session(launch);
  const ExitStatus status = session.waitExit();
  ASSERT_TRUE(status.exited);
  EXPECT_EQ(status.code, 0);
  // Without a single escape byte, no screen can have been switched, cleared or coloured.
  EXPECT_EQ(session.transcript().find('\x1b'), std::string::npos) << session.transcript();
  EXPECT_NE(session.transcript().find("Usage: vellora"), std::string::npos);
  EXPECT_FALSE(session.altScreen());
  EXPECT_TRUE(sameModes(session.modesAtStart(), session.modesNow()));
}

}  // namespace
}  // namespace vellora::e2e
