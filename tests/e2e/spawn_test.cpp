// The harness's one way of starting a child process, against small shell programs.
#include "harness/spawn.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace vellora::harness {
namespace {

using Clock = std::chrono::steady_clock;

// What arrives on `fd` until its writers are gone, or until `wanted` has arrived (for a pty,
// whose writer the test keeps), or the time is up.
std::string readFrom(int fd, std::string_view wanted = {}, std::chrono::milliseconds timeout = 5s) {
  // The deadline covers the whole call, however many reads it takes. Whatever arrived before it is
  // returned, so a timeout shows up as short text in the caller's comparison.
  std::string text;
  const auto deadline = Clock::now() + timeout;
  while (wanted.empty() || text.find(wanted) == std::string::npos) {
    // Rounded up: with 0.4 ms left, truncation would give 0 and end the loop before the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd readable{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) != 1) {
      break;
    }
    char buffer[256];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // 0 is the end of a pipe whose last writer has closed.
    if (got <= 0) {
      break;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

Command shell(const std::string& script) {
  Command command;
  command.argv = {"sh", "-c", script};
  // Only standard output is piped here; a test that needs other descriptors adds them to the
  // command.
  command.fds[1] = Redirect::pipeFromChild();
  return command;
}

TEST(Spawn, TheChildGetsItsArgumentsEnvironmentAndDirectory) {
  Command own = shell("printf '%s|%s|%s|%s' \"$1\" \"$A\" \"${B-none}\" \"$(pwd)\"");
  // After -c and the script, the shell takes the next argument as $0, so "sh" fills that place and
  // "one two" is $1, its space intact.
  own.argv.insert(own.argv.end(), {"sh", "one two"});
  own.inherit_environment = false;
  // A is given twice and the later value, 3, must win. B is both set and unset: "${B-none}" prints
  // none only when B is absent, not when it is empty.
  own.environment = {"PATH=/usr/bin:/bin", "A=1", "B=2", "A=3"};
  own.unset = {"B"};
  own.working_directory = "/tmp";
  Child child(own);
  EXPECT_EQ(readFrom(child.takePipe(1).get()), "one two|3|none|/tmp");
  EXPECT_EQ(child.wait().code, 0);

  // The caller's own environment by default, with the changes on top.
  Command inherited = shell("printf '%s|%s' \"$PATH\" \"$VELLORA_SPAWN_TEST\"");
  inherited.environment = {"VELLORA_SPAWN_TEST=set"};
  Child second(inherited);
  const char* path = std::getenv("PATH");
  EXPECT_EQ(readFrom(second.takePipe(1).get()), std::string(path != nullptr ? path : "") + "|set");
}

TEST(Spawn, EachDescriptorGoesWhereItIsAskedAndNoOtherReachesTheChild) {
  // An array, not a pointer to a literal, because mkdtemp writes the final name over the X's.
  char directory[] = "/tmp/vellora-spawn-XXXXXX";
  ASSERT_NE(::mkdtemp(directory), nullptr);
  const std::string file = std::string(directory) + "/four";
  // Two pipes whose write ends swap numbers in the child: each source is read before its number
  // is overwritten.
  int first[2];
  int second[2];
  ASSERT_EQ(::pipe2(first, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(second, O_CLOEXEC), 0);
  // Above the numbers the child is given otherwise.
  const auto high = [](int fd) {
    // Takes the lowest free number from 20 up, clear of 0, 1, 2 and 4, which the child's command
    // also uses.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 20);
    ::close(fd);
    return moved;
  };
  const Fd first_read(first[0]), first_write(high(first[1])), second_read(second[0]),
      second_write(high(second[1]));
  // Not close-on-exec, yet not given to the child.
  const Fd stray(::fcntl(first_write.get(), F_DUPFD, 20));
  ASSERT_TRUE(stray);

  // The script writes to these numbers as the child sees them. After the swap, A sent to the first
  // number comes out of the second pipe, and B out of the first.
  const std::string a = std::to_string(first_write.get());
  const std::string b = std::to_string(second_write.get());
  Command command =
      shell("read line; printf '%s' \"$line\"; printf four >&4; printf A >&" + a + "; printf B >&" + b +
            "; [ -e /proc/$$/fd/" + std::to_string(stray.get()) + " ] && printf ' stray'; exit 0");
  command.argv[0] = "bash";  // for descriptors above 9
  command.fds[0] = Redirect::pipeToChild();
  command.fds[2] = Redirect::null();
  command.fds[4] = Redirect::file(file);
  command.fds[first_write.get()] = Redirect::fd(second_write.get());
  command.fds[second_write.get()] = Redirect::fd(first_write.get());
  Child child(command);
  {
    const Fd input = child.takePipe(0);
    ASSERT_EQ(::write(input.get(), "in\n", 3), 3);
  }
  EXPECT_FALSE(child.takePipe(0));
  // A stray descriptor in the child would make this "in stray".
  EXPECT_EQ(readFrom(child.takePipe(1).get()), "in");
  EXPECT_EQ(child.wait().code, 0);
  // The test still holds both write ends, so these pipes never reach their end; naming the awaited
  // text spares the full timeout.
  EXPECT_EQ(readFrom(first_read.get(), "B"), "B");
  EXPECT_EQ(readFrom(second_read.get(), "A"), "A");
  std::ifstream written(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "four");
  std::remove(file.c_str());
  ::rmdir(directory);
}

TEST(Spawn, WaitsAreBoundedAndStopEndsEvenAChildThatIgnoresTheSignal) {
  Child ends(shell("exit 3"));
  const ExitStatus status = ends.wait(5s);
  EXPECT_TRUE(status.exited);
  EXPECT_FALSE(status.by_signal);
  EXPECT_EQ(status.code, 3);
  // A finished child keeps its status, so a second wait returns it at once.
  EXPECT_EQ(ends.wait(0ms).code, 3);
  EXPECT_FALSE(ends.running());

  // With exec, sleep takes over the shell's process, and the signal reaches it directly.
  Child sleeper(shell("exec sleep 10"));
  auto from = Clock::now();
  EXPECT_FALSE(sleeper.wait(100ms).exited);
  EXPECT_GE(Clock::now() - from, 100ms);
  EXPECT_LT(Clock::now() - from, 2s);
  EXPECT_TRUE(sleeper.running());
  const ExitStatus stopped = sleeper.stop();
  EXPECT_TRUE(stopped.by_signal);
  EXPECT_EQ(stopped.code, 128 + SIGTERM);

  // An ignored signal stays ignored across exec, so sleep ignores TERM too. "ready" comes after
  // the trap is set; a stop sent earlier could end the shell with 143 instead of 137.
  Child stubborn(shell("trap '' TERM; printf ready; exec sleep 10"));
  ASSERT_EQ(readFrom(stubborn.takePipe(1).get(), "ready"), "ready");
  from = Clock::now();
  EXPECT_EQ(stubborn.stop(SIGTERM, 200ms).code, 128 + SIGKILL);
  EXPECT_LT(Clock::now() - from, 2s);
}

TEST(Spawn, SessionsGroupsAndAControllingTerminal) {
  Command grouped = shell("sleep 10 & printf ready; wait");
  grouped.new_process_group = true;
  Child group(grouped);
  const Fd output = group.takePipe(1);
  ASSERT_EQ(readFrom(output.get(), "ready"), "ready");
  EXPECT_EQ(::getpgid(group.pid()), group.pid());
  EXPECT_EQ(::getsid(group.pid()), ::getsid(0));
  // The background sleep holds the pipe open until the group's signal reaches it too.
  group.signalGroup(SIGKILL);
  EXPECT_EQ(group.wait().code, 128 + SIGKILL);
  const auto from = Clock::now();
  // If the sleep had survived, it would hold the pipe open and this read would last its full 5 s,
  // past the bound below.
  EXPECT_EQ(readFrom(output.get()), "");
  EXPECT_LT(Clock::now() - from, 2s);

  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const Fd master_fd(master), slave_fd(slave);
  Command in_terminal;
  // Opening /dev/tty succeeds only in a process with a controlling terminal; having the terminal
  // as standard input is not enough.
  in_terminal.argv = {"sh", "-c",
                      "printf '%s' \"$(tty)\"; exec 3</dev/tty && printf ' has a terminal'; sleep 10"};
  in_terminal.terminal = slave;
  Child terminal_child(in_terminal);
  const std::string expected = std::string(::ttyname(slave)) + " has a terminal";
  EXPECT_EQ(readFrom(master, expected), expected);
  EXPECT_EQ(::getsid(terminal_child.pid()), terminal_child.pid());
}

TEST(Spawn, AProgramThatCannotStartIsAnError) {
  struct Case {
    std::vector<std::string> argv;
    std::string directory;
    const char* said;
  };
  const Case cases[] = {
      {{"vellora-no-such-program"}, "", "not found on the PATH"},
      {{"/nonexistent/program"}, "", "No such file or directory"},
      {{"/etc/passwd"}, "", "Permission denied"},
      {{"sh", "-c", "exit 0"}, "/nonexistent", "working directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv[0]);
    Command command;
    command.argv = c.argv;
    command.working_directory = c.directory;
    try {
      // The failure must come from the constructor as an exception, not later as an exit status.
      Child child(command);
      ADD_FAILURE() << "it started";
    } catch (const SpawnError& error) {
      EXPECT_NE(std::string(error.what()).find(c.said), std::string::npos) << error.what();
      // The message names the program even when the directory is at fault, as in the last case.
      EXPECT_NE(std::string(error.what()).find(c.argv[0]), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace vellora::harness
