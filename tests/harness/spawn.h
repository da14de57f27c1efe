#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vellora::harness {

using namespace std::chrono_literals;

// A descriptor of the caller's own, closed with the object.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset(other.release());
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Where one of the child's descriptors comes from.
struct Redirect {
  enum class Kind { kNull, kFd, kFile, kPipeToChild, kPipeFromChild };

  // /dev/null, for reading and writing.
  static Redirect null() { return Redirect{Kind::kNull}; }
  // A descriptor of the caller's (a pipe's end, a pty's slave ...), which the caller keeps.
  static Redirect fd(int caller_fd) { return Redirect{Kind::kFd, caller_fd}; }
  // A file, opened by the caller before the child starts (by default written from its start).
  static Redirect file(std::string path, int flags = O_WRONLY | O_CREAT | O_TRUNC, mode_t mode = 0600) {
    return Redirect{Kind::kFile, -1, std::move(path), flags, mode};
  }
  // A new pipe: the child reads what the caller writes to Child::takePipe's end, or the other way.
  static Redirect pipeToChild() { return Redirect{Kind::kPipeToChild}; }
  static Redirect pipeFromChild() { return Redirect{Kind::kPipeFromChild}; }

  Redirect() = default;

  Kind kind = Kind::kNull;
  int caller_fd = -1;
  std::string path;
  int flags = 0;
  mode_t mode = 0;

 private:
  explicit Redirect(Kind how, int fd = -1, std::string file_path = {}, int open_flags = 0,
                    mode_t file_mode = 0)
      : kind(how), caller_fd(fd), path(std::move(file_path)), flags(open_flags), mode(file_mode) {}
};

// What to start, and how.
struct Command {
  // argv[0] is a path, or a name looked up on the child's PATH (the caller's when the child's
  // environment has none).
  std::vector<std::string> argv;
  // The child's environment: the caller's own with `inherit_environment`, otherwise none; then each
  // "NAME=value" of `environment` in turn, in place of any earlier one of that name; then the
  // names in `unset` taken out.
  bool inherit_environment = true;
  std::vector<std::string> environment;
  std::vector<std::string> unset;
  // Empty for the caller's.
  std::string working_directory;
  // The child's descriptors by number. Standard input, output and error not listed are the
  // caller's (or `terminal`); no other descriptor of the caller's reaches the child.
  std::map<int, Redirect> fds;
  // A session of its own, without a controlling terminal unless `terminal` gives one; or only a
  // process group of its own, in the caller's session.
  bool new_session = false;
  bool new_process_group = false;
  // A pseudo-terminal's slave side, or -1: the controlling terminal of the child's new session
  // (new_session is implied), and its standard input, output and error where `fds` lists none.
  int terminal = -1;
  // Tests that crash or kill a program on purpose want no core files from it.
  bool core_file = false;
};

// How a child ended: `code` is its exit status, or 128 + the signal that ended it.
struct ExitStatus {
  bool exited = false;  // false while it still runs (a wait that timed out)
  bool by_signal = false;
  int code = -1;
  rusage usage{};  // what it used: its CPU time, its peak memory
};

// The program could not be started: not found, not executable, or a descriptor or the working
// directory could not be set up. The message says which.
class SpawnError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether `name` is a program that a Command with this process's PATH would start.
bool onPath(const std::string& name);

// A child process, started at construction and reaped by the object. Waits block on the child's
// pidfd (no polling and no SIGCHLD handler). A child still running when the object goes is
// killed (SIGKILL) and reaped.
class Child {
 public:
  Child() = default;                       // no child: for a member that is started later
  explicit Child(const Command& command);  // throws SpawnError
  ~Child();
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  explicit operator bool() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Readable (POLLIN) once the child has ended, for a caller that polls it among descriptors of
  // its own; wait(0ms) then reaps it.
  int pidfd() const { return pidfd_.get(); }
  // The caller's end of the pipe made for the child's descriptor `child_fd` (pipeToChild,
  // pipeFromChild); an empty Fd after the first call.
  Fd takePipe(int child_fd);

  // Waits at most `timeout` for the child to end and reaps it; `exited` is false if it still runs.
  // Once it has ended, each call gives the same status at once.
  ExitStatus wait(std::chrono::milliseconds timeout);
  // Waits as long as it takes.
  ExitStatus wait();
  bool running() { return !wait(0ms).exited; }
  // The status once reaped.
  const std::optional<ExitStatus>& exitStatus() const { return exit_; }

  // A signal to the child; nothing once it has been reaped.
  void signal(int signal_number) const;
  // A signal to every process of the child's group (new_session or new_process_group), its
  // children too, even after the child itself has been reaped.
  void signalGroup(int signal_number) const;
  // Ends the child: `signal_number`, then SIGKILL if it is still there after `grace`; reaps it.
  ExitStatus stop(int signal_number = SIGTERM, std::chrono::milliseconds grace = 5s);

 private:
  void reap();

  pid_t pid_ = -1;
  bool own_group_ = false;
  Fd pidfd_;
  std::map<int, Fd> pipes_;
  std::optional<ExitStatus> exit_;
};

}  // namespace vellora::harness
