/*
 * Starts a program with fork and execve, turns a failed start into a SpawnError, and signals,
 * waits for and reaps the process. The Child constructor does the lookups, allocations and opening
 * before the fork, then ChildPlan::run sets the new process up from that plan. A close-on-exec
 * pipe brings back the outcome: a ChildFailure record if a step failed, or a bare end of file once
 * exec has closed it. Later waits and signals to the process go through pidfd_. A positive pid_
 * with an empty exit_ means there is still a process to reap, and reap is what fills exit_.
 */
#include "harness/spawn.h"

#include <linux/close_range.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern char** environ;

namespace vellora::harness {

namespace {

// An entry without "=" is its own name, since substr then takes all of it. The view points into
// `entry` and must not outlive it.
std::string_view nameOf(std::string_view entry) {
  return entry.substr(0, entry.find('='));
}

std::vector<std::string> environmentOf(const Command& command) {
  std::vector<std::string> env;
  if (command.inherit_environment) {
    for (char** entry = ::environ; *entry != nullptr; ++entry) {
      env.emplace_back(*entry);
    }
  }
  for (const std::string& entry : command.environment) {
    // Takes out each earlier entry of the name, so {"A=1", "A=2"} leaves just "A=2".
    std::erase_if(env, [&](const std::string& e) { return nameOf(e) == nameOf(entry); });
    env.push_back(entry);
  }
  // Runs last, so a name in `unset` goes even when `environment` has set it.
  for (const std::string& name : command.unset) {
    std::erase_if(env, [&](const std::string& e) { return nameOf(e) == name; });
  }
  return env;
}

bool executableFile(const std::string& path) {
  struct stat info {};
  // The regular-file test matters because X_OK also succeeds on a directory that may be searched.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// As a shell finds a command: a name with a slash is a path, any other is looked up on the PATH.
std::string programPath(const std::string& name, const std::vector<std::string>& env) {
  // Such a path is not checked here: if it cannot be run, execve fails in the child and the
  // constructor reports that.
  if (name.find('/') != std::string::npos) {
    return name;
  }
  std::string dirs = "/usr/bin:/bin";
  if (const auto found =
          std::find_if(env.begin(), env.end(), [](const std::string& e) { return nameOf(e) == "PATH"; });
      found != env.end()) {
    dirs = found->substr(5);
  } else if (const char* path = std::getenv("PATH")) {
    dirs = path;
  }
  // The `<=` lets an empty last entry count. "/bin:" has size 5: the first round takes "/bin" and
  // sets start to 5, the second finds end == start and tries ".", and start 6 ends the loop.
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string dir = end == start ? "." : dirs.substr(start, end - start);
    if (const std::string candidate = dir + "/" + name; executableFile(candidate)) {
      return candidate;
    }
    start = end + 1;
  }
  throw SpawnError("cannot start " + name + ": not found on the PATH " + dirs);
}

// The pointers borrow from `strings`, which must stay unchanged while they are in use. execve
// finds the end of each array by the null pointer.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (std::string& s : strings) {
    result.push_back(s.data());
  }
  result.push_back(nullptr);
  return result;
}

// SIGKILL (9) gives code 137 with by_signal set; the flag tells it from a program that itself
// returned 137.
ExitStatus decode(int wait_status, const rusage& usage) {
  ExitStatus status;
  status.exited = true;
  status.usage = usage;
  if (WIFEXITED(wait_status)) {
    status.code = WEXITSTATUS(wait_status);
  } else if (WIFSIGNALED(wait_status)) {
    status.by_signal = true;
    status.code = 128 + WTERMSIG(wait_status);
  }
  return status;
}

// What went wrong in the child before its program ran, sent to the caller through a pipe that the
// exec closes.
struct ChildFailure {
  // Plain integers, so the struct can cross the pipe as raw bytes between two copies of the same
  // program.
  enum Step : int { kSession, kTerminal, kGroup, kDirectory, kDescriptor, kExec } step;
  int error;
};

// Each phrase fits into "cannot start NAME: PHRASE: REASON", as the constructor builds it.
const char* describe(ChildFailure::Step step) {
  switch (step) {
    case ChildFailure::kSession:
      return "a session of its own";
    case ChildFailure::kTerminal:
      return "its controlling terminal";
    case ChildFailure::kGroup:
      return "a process group of its own";
    case ChildFailure::kDirectory:
      return "its working directory";
    case ChildFailure::kDescriptor:
      return "its descriptors";
    case ChildFailure::kExec:
      break;
  }
  return "the program";
}

// Everything the child does between fork and exec, with what was prepared before the fork: only
// calls that are safe in the child of a process with threads.
struct ChildPlan {
  // The pointers lead to locals of the Child constructor; they hold in the child because fork
  // copies the whole address space.
  const char* path;
  char** argv;
  char** envp;
  const char* directory;  // or nullptr
  bool new_session;
  bool new_process_group;
  int terminal;
  bool core_file;
  int report_fd;
  int highest_target;  // 2 at least
  int open_max;
  std::vector<std::pair<int, int>> moves;  // {target, source}

  // Ends with _exit rather than exit, so that the child neither runs the caller's exit handlers
  // nor flushes its copied stdio buffers.
  [[noreturn]] void fail(ChildFailure::Step step) const {
    const ChildFailure failure{step, errno};
    // Nothing is left to tell if even this fails: the parent then sees an exec that never came.
    if (::write(report_fd, &failure, sizeof failure) < 0) {
    }
    ::_exit(127);
  }

  [[noreturn]] void run() {
    // A blocked signal would stay blocked across exec, and a program started from a thread that
    // blocks SIGTERM would not react to it.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The caller's ignored signals would stay ignored across exec.
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      if (signal_number != SIGKILL && signal_number != SIGSTOP) {
        struct sigaction plain {};
        plain.sa_handler = SIG_DFL;
        sigaction(signal_number, &plain, nullptr);
      }
    }
    // setsid comes before the terminal, because only a session leader can take a controlling
    // terminal.
    if (new_session && ::setsid() < 0) {
      fail(ChildFailure::kSession);
    }
    if (terminal >= 0 && ::ioctl(terminal, TIOCSCTTY, 0) != 0) {
      fail(ChildFailure::kTerminal);
    }
    // setsid has already made a new group, and setpgid fails for a session leader.
    if (!new_session && new_process_group && ::setpgid(0, 0) != 0) {
      fail(ChildFailure::kGroup);
    }
    if (!core_file) {
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
    }
    if (directory != nullptr && ::chdir(directory) != 0) {
      fail(ChildFailure::kDirectory);
    }
    // Every source first moves above every target, so that no dup2 overwrites a source (or the
    // report pipe) that is still to be used.
    const int above = highest_target + 1;
    // With moves {1 from 5} and {5 from 1}, `above` is 6: the pipe goes to 6 and the sources to 7
    // and 8, if those are free. Then dup2 can fill 1 and 5 in any order.
    report_fd = ::fcntl(report_fd, F_DUPFD_CLOEXEC, above);
    // fail() has no pipe to write to here, so the caller sees a child that ended with code 127.
    if (report_fd < 0) {
      ::_exit(127);
    }
    for (auto& [target, source] : moves) {
      source = ::fcntl(source, F_DUPFD_CLOEXEC, above);
      if (source < 0) {
        fail(ChildFailure::kDescriptor);
      }
    }
    // dup2 leaves the target without close-on-exec, so the targets stay open in the program while
    // the high copies close. Source and target are never equal here, a case in which dup2 would
    // change nothing.
    for (const auto& [target, source] : moves) {
      if (::dup2(source, target) < 0) {
        fail(ChildFailure::kDescriptor);
      }
    }
    // All else closes at exec: the numbers up to the highest target that are none, and above.
    for (int fd = 3; fd <= highest_target; ++fd) {
      if (std::none_of(moves.begin(), moves.end(), [fd](const auto& move) { return move.first == fd; })) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
      }
    }
    // Marks the descriptors instead of closing them, because report_fd is among them and must
    // still work if execve fails. The loop does the same one by one where the kernel refuses the
    // call.
    if (::close_range(static_cast<unsigned>(highest_target) + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
      for (int fd = highest_target + 1; fd < open_max; ++fd) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
      }
    }
    ::execve(path, argv, envp);
    fail(ChildFailure::kExec);
  }
};

}  // namespace

bool onPath(const std::string& name) {
  try {
    // With an empty environment the lookup falls back to this process's own PATH.
    programPath(name, {});
    return true;
  } catch (const SpawnError&) {
    return false;
  }
}

void Fd::reset(int fd) {
  if (fd_ >= 0) {
    ::close(fd_);
  }
  fd_ = fd;
}

// If this throws, ~Child does not run, so every failure after the fork has to reap the process
// here.
Child::Child(const Command& command) {
  if (command.argv.empty()) {
    throw SpawnError("cannot start a program without a name");
  }
  // Built before the lookup, which searches the PATH the child will have.
  std::vector<std::string> env = environmentOf(command);
  const std::string path = programPath(command.argv[0], env);
  std::vector<std::string> argv = command.argv;
  auto argv_pointers = pointers(argv);
  auto env_pointers = pointers(env);

  // The descriptors each child's number gets, all open here (close-on-exec) before the fork.
  std::vector<Fd> sources;
  std::vector<std::pair<int, int>> moves;
  const auto give = [&](int target, int source) { moves.emplace_back(target, source); };
  for (const auto& [target, redirect] : command.fds) {
    switch (redirect.kind) {
      case Redirect::Kind::kNull:
      case Redirect::Kind::kFile: {
        const bool null = redirect.kind == Redirect::Kind::kNull;
        Fd opened(::open(null ? "/dev/null" : redirect.path.c_str(),
                         (null ? O_RDWR : redirect.flags) | O_CLOEXEC, redirect.mode));
        if (!opened) {
          throw SpawnError("cannot start " + command.argv[0] + ": cannot open " +
                           (null ? std::string("/dev/null") : redirect.path) + ": " + std::strerror(errno));
        }
        give(target, opened.get());
        sources.push_back(std::move(opened));
        break;
      }
      case Redirect::Kind::kFd:
        // Not added to `sources`, so the caller's descriptor stays open after the start.
        give(target, redirect.caller_fd);
        break;
      case Redirect::Kind::kPipeToChild:
      case Redirect::Kind::kPipeFromChild: {
        int ends[2] = {-1, -1};
        if (::pipe2(ends, O_CLOEXEC) != 0) {
          throw SpawnError("cannot start " + command.argv[0] + ": no pipe: " + std::strerror(errno));
        }
        const bool to_child = redirect.kind == Redirect::Kind::kPipeToChild;
        // ends[0] is the reading end and ends[1] the writing end: for pipeToChild the child gets 0
        // and the caller keeps 1.
        give(target, ends[to_child ? 0 : 1]);
        sources.emplace_back(ends[to_child ? 0 : 1]);
        pipes_[target] = Fd(ends[to_child ? 1 : 0]);
        break;
      }
    }
  }
  if (command.terminal >= 0) {
    for (int standard = 0; standard <= 2; ++standard) {
      if (command.fds.count(standard) == 0) {
        give(standard, command.terminal);
      }
    }
  }
  int report[2] = {-1, -1};
  if (::pipe2(report, O_CLOEXEC) != 0) {
    throw SpawnError("cannot start " + command.argv[0] + ": no pipe: " + std::strerror(errno));
  }
  Fd report_read(report[0]);
  Fd report_write(report[1]);

  ChildPlan plan{};
  plan.path = path.c_str();
  plan.argv = argv_pointers.data();
  plan.envp = env_pointers.data();
  plan.directory = command.working_directory.empty() ? nullptr : command.working_directory.c_str();
  plan.new_session = command.new_session || command.terminal >= 0;
  plan.new_process_group = command.new_process_group;
  plan.terminal = command.terminal;
  plan.core_file = command.core_file;
  plan.report_fd = report_write.get();
  plan.highest_target = 2;
  for (const auto& [target, source] : moves) {
    plan.highest_target = std::max(plan.highest_target, target);
  }
  const long open_max = ::sysconf(_SC_OPEN_MAX);
  plan.open_max = open_max > 0 && open_max < INT_MAX ? static_cast<int>(open_max) : 1024;
  plan.moves = moves;  // the child changes its copy

  const pid_t pid = ::fork();
  if (pid < 0) {
    throw SpawnError("cannot start " + command.argv[0] + ": fork: " + std::strerror(errno));
  }
  if (pid == 0) {
    plan.run();
  }
  pid_ = pid;
  own_group_ = plan.new_session || plan.new_process_group;
  // The caller's copies of the child's pipe ends must go, or reading the child's output would
  // never reach its end.
  sources.clear();
  // Without this the read below would wait forever on a pipe that this process itself holds open
  // for writing.
  report_write.reset();
  ChildFailure failure{};
  ssize_t got = 0;
  do {
    got = ::read(report_read.get(), &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    reap();
    pid_ = -1;
    pipes_.clear();
    throw SpawnError("cannot start " + command.argv[0] + ": " + describe(failure.step) + ": " +
                     std::strerror(failure.error));
  }
  // The process is not reaped yet, so its number cannot have passed to another one, even if it has
  // already ended.
  pidfd_.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
  if (!pidfd_) {
    const int error = errno;
    ::kill(pid_, SIGKILL);
    reap();
    pid_ = -1;
    pipes_.clear();
    throw SpawnError("cannot watch " + command.argv[0] + ": pidfd_open: " + std::strerror(error));
  }
}

Child::~Child() {
  if (pid_ > 0 && !exit_) {
    signal(SIGKILL);
    wait();
  }
}

// Both pid_ and exit_ are emptied in `other`: its destructor must not kill the child that has
// moved here, and a moved-from optional would still hold a value.
Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      own_group_(other.own_group_),
      pidfd_(std::move(other.pidfd_)),
      pipes_(std::move(other.pipes_)),
      exit_(std::exchange(other.exit_, std::nullopt)) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    if (pid_ > 0 && !exit_) {
      signal(SIGKILL);
      wait();
    }
    pid_ = std::exchange(other.pid_, -1);
    own_group_ = other.own_group_;
    pidfd_ = std::move(other.pidfd_);
    pipes_ = std::move(other.pipes_);
    exit_ = std::exchange(other.exit_, std::nullopt);
  }
  return *this;
}

Fd Child::takePipe(int child_fd) {
  const auto found = pipes_.find(child_fd);
  if (found == pipes_.end()) {
    return Fd();
  }
  // Moved out before the erase, which would close the descriptor.
  Fd end = std::move(found->second);
  pipes_.erase(found);
  return end;
}

void Child::reap() {
  int status = 0;
  rusage usage{};
  pid_t got = 0;
  do {
    got = ::wait4(pid_, &status, 0, &usage);
  } while (got < 0 && errno == EINTR);
  if (got == pid_) {
    exit_ = decode(status, usage);
  } else if (got < 0) {
    // Filled in even so, which keeps later calls from waiting for or signalling a process that is
    // gone.
    exit_ = ExitStatus{true, false, -1, {}};  // reaped by someone else: its status is lost
  }
}

ExitStatus Child::wait(std::chrono::milliseconds timeout) {
  if (exit_ || pid_ <= 0) {
    return exit_.value_or(ExitStatus{});
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Rounded up, so that a last 0.4 ms becomes a 1 ms poll and not a busy loop of polls with 0.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ended{pidfd_.get(), POLLIN, 0};
    // A negative time would make poll wait without limit; at 0 it still looks once, which is what
    // running() uses.
    const int ready = ::poll(&ended, 1, static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX)));
    // Readable once the child has ended: reaping it then does not block. (A poll that fails
    // for another reason than a signal leaves the blocking wait alone.)
    if (ready > 0 || (ready < 0 && errno != EINTR)) {
      return wait();
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return ExitStatus{};
    }
  }
}

ExitStatus Child::wait() {
  if (!exit_ && pid_ > 0) {
    reap();
  }
  return exit_.value_or(ExitStatus{});
}

void Child::signal(int signal_number) const {
  if (pid_ > 0 && !exit_) {
    ::syscall(SYS_pidfd_send_signal, pidfd_.get(), signal_number, nullptr, 0);
  }
}

void Child::signalGroup(int signal_number) const {
  // exit_ is not tested, since a group can outlive its leader. Without a group of its own, -pid_
  // would name no group of this child's.
  if (pid_ > 0 && own_group_) {
    ::kill(-pid_, signal_number);
  }
}

ExitStatus Child::stop(int signal_number, std::chrono::milliseconds grace) {
  if (pid_ <= 0 || exit_) {
    return exit_.value_or(ExitStatus{});
  }
  signal(signal_number);
  if (const ExitStatus status = wait(grace); status.exited) {
    return status;
  }
  signal(SIGKILL);
  return wait();
}

}  // namespace vellora::harness
