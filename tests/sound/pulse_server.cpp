/*
 * Runs a pulseaudio process in a temporary directory and has parec write what its null sink plays
 * to recording.raw there. That file is also the clock of waitForPlaying, which measures time by
 * how much it has grown, so startRecording has to come first. stopRecording ends parec and turns
 * the file into samples. The destructor ends both processes and removes the directory.
 */
#include "sound/pulse_server.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "sound/tone_analysis.h"

namespace vellora::sound {

namespace {

using namespace std::chrono_literals;

// The name ties the sink loaded by the server to the monitor that parec records.
constexpr const char* kSink = "vellora_test";

// Standard output to `output`, the rest to /dev/null; nullopt when the program cannot start.
std::optional<harness::Child> spawn(std::vector<std::string> argv, const std::vector<std::string>& env,
                                    const std::string& output) {
  // The environment is replaced, so PulseAudio settings of whoever runs the tests do not reach
  // these programs.
  harness::Command command;
  command.argv = std::move(argv);
  command.inherit_environment = false;
  command.environment = env;
  command.fds = {
      {0, harness::Redirect::null()}, {1, harness::Redirect::file(output)}, {2, harness::Redirect::null()}};
  try {
    return harness::Child(command);
  } catch (const harness::SpawnError&) {
    return std::nullopt;
  }
}

// Runs it to its end; whether it succeeded.
bool succeeds(std::vector<std::string> argv, const std::vector<std::string>& env, const std::string& output) {
  std::optional<harness::Child> child = spawn(std::move(argv), env, output);
  return child && child->wait().code == 0;
}

}  // namespace

bool PulseServer::installed() {
  return harness::onPath("pulseaudio") && harness::onPath("pactl") && harness::onPath("parec");
}

PulseServer::PulseServer() {
  // An array, not a pointer to a literal, because mkdtemp writes the final name over the X's.
  char pattern[] = "/tmp/vellora-pulse-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    failure_ = "no directory for the server";
    return;
  }
  // Set only once the directory exists; the destructor takes an empty name to mean that there is
  // nothing to remove.
  directory_ = pattern;
  // Everything the server keeps (its runtime files, its cookie) stays in the directory.
  const std::vector<std::string> env = {"HOME=" + directory_, "XDG_RUNTIME_DIR=" + directory_,
                                        "PULSE_RUNTIME_PATH=" + directory_, "PATH=/usr/bin:/bin"};
  // Staying in the foreground keeps the server a child that can be stopped. -n skips the default
  // startup script, so just the two modules named here are asked for, and the negative idle time
  // keeps it running without clients.
  auto server =
      spawn({"pulseaudio", "--daemonize=no", "-n", "--use-pid-file=no", "--exit-idle-time=-1",
             "--disable-shm=yes", "--log-target=stderr",
             std::string("--load=module-null-sink sink_name=") + kSink + " rate=48000 channels=1",
             "--load=module-native-protocol-unix auth-anonymous=1 socket=" + directory_ + "/native"},
            env, "/dev/null");
  if (!server) {
    failure_ = "pulseaudio could not be started";
    return;
  }
  server_ = std::move(*server);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The process exists before its socket accepts clients, so pactl asks again until it gets an
  // answer.
  while (std::chrono::steady_clock::now() < deadline) {
    if (succeeds({"pactl", "--server=" + address(), "info"}, env, "/dev/null")) {
      return;
    }
    std::this_thread::sleep_for(50ms);
  }
  failure_ = "pulseaudio did not start";
}

PulseServer::~PulseServer() {
  // Both processes use the directory, so they end before it is removed.
  recorder_.stop(SIGTERM);
  server_.stop(SIGTERM);
  if (!directory_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
}

bool PulseServer::waitForPlaying(double seconds, int timeout_ms) const {
  const std::string listing = directory_ + "/sink-inputs";
  const std::string recording = directory_ + "/recording.raw";
  // Two bytes a sample, one channel: 0.5 s is 0.5 * 48000 * 2 = 48000 bytes.
  const auto wanted_bytes = static_cast<std::uintmax_t>(seconds * kRateHz * 2);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  bool connected = false;
  std::uintmax_t recorded_at_connection = 0;
  std::error_code ignored;
  while (std::chrono::steady_clock::now() < deadline) {
    // Gives the largest uintmax_t when the file cannot be read, which the comparison below rules
    // out.
    const std::uintmax_t recorded = std::filesystem::file_size(recording, ignored);
    if (!connected) {
      // The short listing has one line for each playing stream, so an empty file means that no
      // program plays yet.
      connected = succeeds({"pactl", "--server=" + address(), "list", "short", "sink-inputs"},
                           {"HOME=" + directory_, "PATH=/usr/bin:/bin"}, listing) &&
                  std::filesystem::file_size(listing, ignored) > 0;
      // Follows the recording until a stream appears and then stays put, so sound recorded earlier
      // does not count towards `seconds`.
      recorded_at_connection = recorded;
    } else if (recorded != static_cast<std::uintmax_t>(-1) &&
               recorded >= recorded_at_connection + wanted_bytes) {
      return true;
    }
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

void PulseServer::startRecording() {
  // The format must stay in step with kRateHz and with samplesFromS16le, as raw output has no
  // header to tell them.
  auto recorder = spawn({"parec", "--server=" + address(), std::string("--device=") + kSink + ".monitor",
                         "--format=s16le", "--rate=48000", "--channels=1", "--raw", "--latency-msec=10"},
                        {"HOME=" + directory_, "PATH=/usr/bin:/bin"}, directory_ + "/recording.raw");
  if (recorder) {
    recorder_ = std::move(*recorder);
  }
}

std::vector<float> PulseServer::stopRecording() {
  // Also the way out when parec could not be started: the caller gets no samples.
  if (!recorder_) {
    return {};
  }
  // parec ends before the file is read, so the recording no longer grows under the reader.
  recorder_.stop(SIGINT);
  recorder_ = harness::Child();
  std::ifstream file(directory_ + "/recording.raw", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return samplesFromS16le(bytes);
}

}  // namespace vellora::sound
