/*
 * Runs a PulseAudio server of its own with a null sink, and records what programs play into it.
 * parec copies the sink's monitor to a raw file in a temporary directory, and stopRecording()
 * turns that file into samples. waitForPlaying() judges progress by the growth of the same file,
 * so startRecording() has to come before it. The destructor ends both processes and then removes
 * the directory.
 */
#include "sound/pulse_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "sound/tone_analysis.h"

namespace vellora::sound {

namespace {

using namespace std::chrono_literals;

constexpr const char* kSink = "vellora_test";

// The child gets exactly `env` and nothing of the caller's environment. `output` is emptied first
// if it exists. Returns -1 on failure; otherwise the caller has to reap the child with waitFor().
pid_t spawn(std::vector<std::string> argv, const std::vector<std::string>& env, const std::string& output) {
  std::vector<char*> args;
  for (std::string& a : argv) {
    args.push_back(a.data());
  }
  args.push_back(nullptr);
  // The spawn call wants pointers to writable characters, hence the copy.
  std::vector<std::string> env_copy = env;
  std::vector<char*> envp;
  for (std::string& e : env_copy) {
    envp.push_back(e.data());
  }
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) {
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Blocks until the child ends. An exit status of 3 gives 3; an end by SIGTERM, signal 15, gives
// 143.
int waitFor(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool onPath(const char* program) {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    if (::access((std::string(dir) + "/" + program).c_str(), X_OK) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool PulseServer::installed() {
  return onPath("pulseaudio") && onPath("pactl") && onPath("parec");
}

PulseServer::PulseServer() {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/vellora-pulse-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    failure_ = "no directory for the server";
    return;
  }
  directory_ = pattern;
  // Everything the server keeps (its runtime files, its cookie) stays in the directory.
  const std::vector<std::string> env = {"HOME=" + directory_, "XDG_RUNTIME_DIR=" + directory_,
                                        "PULSE_RUNTIME_PATH=" + directory_, "PATH=/usr/bin:/bin"};
  // Without daemonizing, the server stays the direct child that server_ names, so the destructor
  // can signal and reap it. -n skips the default startup script, leaving just the two modules
  // loaded here, and the idle time of -1 keeps the server up while no client is connected.
  server_ = spawn({"pulseaudio", "--daemonize=no", "-n", "--use-pid-file=no", "--exit-idle-time=-1",
                   "--disable-shm=yes", "--log-target=stderr",
                   std::string("--load=module-null-sink sink_name=") + kSink + " rate=48000 channels=1",
                   "--load=module-native-protocol-unix auth-anonymous=1 socket=" + directory_ + "/native"},
                  env, "/dev/null");
  if (server_ < 0) {
    failure_ = "pulseaudio could not be started";
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The server is ready once pactl gets an answer and exits with 0. Each probe is reaped before
  // the next one starts.
  while (std::chrono::steady_clock::now() < deadline) {
    const pid_t probe = spawn({"pactl", "--server=" + address(), "info"}, env, "/dev/null");
    if (probe > 0 && waitFor(probe) == 0) {
      return;
    }
    std::this_thread::sleep_for(50ms);
  }
  failure_ = "pulseaudio did not start";
}

PulseServer::~PulseServer() {
  // stopRecording() resets recorder_, so a recording already stopped is not signalled again.
  for (const pid_t pid : {recorder_, server_}) {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      waitFor(pid);
    }
  }
  if (!directory_.empty()) {
    std::error_code ignored;
    // The error code overload reports a failed removal without throwing out of the destructor.
    std::filesystem::remove_all(directory_, ignored);
  }
}

// Works in two stages: first it waits for a stream to connect to the sink, then for `seconds` more
// of recording. Returns false when the time runs out in either.
bool PulseServer::waitForPlaying(double seconds, int timeout_ms) const {
  const std::string listing = directory_ + "/sink-inputs";
  const std::string recording = directory_ + "/recording.raw";
  // Two bytes for each 16-bit mono sample: at 48000 Hz, half a second is 48000 bytes.
  const auto wanted_bytes = static_cast<std::uintmax_t>(seconds * kRateHz * 2);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  bool connected = false;
  std::uintmax_t recorded_at_connection = 0;
  std::error_code ignored;
  while (std::chrono::steady_clock::now() < deadline) {
    const std::uintmax_t recorded = std::filesystem::file_size(recording, ignored);
    if (!connected) {
      const pid_t lister = spawn({"pactl", "--server=" + address(), "list", "short", "sink-inputs"},
                                 {"HOME=" + directory_, "PATH=/usr/bin:/bin"}, listing);
      // pactl succeeds even when there are no streams, so it is a listing with something in it
      // that shows a connection.
      connected = lister > 0 && waitFor(lister) == 0 && std::filesystem::file_size(listing, ignored) > 0;
      recorded_at_connection = recorded;
    } else if (recorded != static_cast<std::uintmax_t>(-1) &&
               recorded >= recorded_at_connection + wanted_bytes) {
      return true;
    }
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// The rate and the single channel are those of the sink. Starting again overwrites the previous
// recording.
void PulseServer::startRecording() {
  recorder_ = spawn({"parec", "--server=" + address(), std::string("--device=") + kSink + ".monitor",
                     "--format=s16le", "--rate=48000", "--channels=1", "--raw", "--latency-msec=10"},
                    {"HOME=" + directory_, "PATH=/usr/bin:/bin"}, directory_ + "/recording.raw");
}

std::vector<float> PulseServer::stopRecording() {
  if (recorder_ <= 0) {
    return {};
  }
  ::kill(recorder_, SIGINT);
  // The file is complete only once parec has ended.
  waitFor(recorder_);
  recorder_ = -1;
  std::ifstream file(directory_ + "/recording.raw", std::ios::binary);
  // The extra parentheses keep this from being read as a function declaration.
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return samplesFromS16le(bytes);
}

}  // namespace vellora::sound
