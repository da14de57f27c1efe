/*
 * Runs a private speech-dispatcher in a temporary directory and reads back what it was asked to
 * say. The constructor writes the configuration, starts the server as a child and polls its socket
 * until it accepts a connection. A start that fails leaves its reason in failure_, so callers
 * check that before using the address. The configured module appends messages to said.txt, which
 * said and waitForSaid read afresh each time.
 */
#include "window/speech_server.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace vellora::window_test {

namespace {

constexpr const char* kServer = "/usr/bin/speech-dispatcher";
constexpr const char* kGenericModule = "/usr/lib/speech-dispatcher-modules/sd_generic";
// A fixed path for 64-bit x86: where the library lies elsewhere, installed() is false.
constexpr const char* kLibrary = "/usr/lib/x86_64-linux-gnu/libspeechd.so.2";

bool accepts(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must fit with its closing zero, which the copy below includes: Linux has 108 bytes,
  // so 107 characters at most.
  if (path.size() >= sizeof address.sun_path) {
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // A socket file alone proves nothing; only a connection shows that the server is listening.
  const bool connected =
      fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) {
    ::close(fd);
  }
  return connected;
}

}  // namespace

bool SpeechServer::installed() {
  return ::access(kServer, X_OK) == 0 && ::access(kGenericModule, X_OK) == 0 && ::access(kLibrary, R_OK) == 0;
}

SpeechServer::SpeechServer() {
  // mkdtemp writes the real name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/vellora-speech-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    failure_ = "no directory for the server";
    return;
  }
  directory_ = pattern;
  std::filesystem::create_directories(directory_ + "/conf/modules");
  {
    // Audio is opened by the module even when its command makes no sound: ALSA's null device
    // needs no sound card.
    std::ofstream conf(directory_ + "/conf/speechd.conf");
    conf << "LogLevel 3\n"
         << "LogDir \"" << directory_ << "\"\n"
         << "AddModule \"said\" \"sd_generic\" \"said.conf\"\n"
         << "DefaultModule said\n"
         << "AudioOutputMethod \"alsa\"\n"
         << "AudioALSADevice \"null\"\n";
    // Each message whole, on a line of its own: the module cuts a message after each of its
    // delimiters that a space follows (by default full stops, commas and the like), so the only
    // one is a character the game never shows.
    std::ofstream module(directory_ + "/conf/modules/said.conf");
    module << "GenericExecuteSynth \"printf '%s\\\\n' \\'$DATA\\' >> " << directory_ << "/said.txt\"\n"
           << "GenericMaxChunkLength 4000\n"
           << "GenericDelimiters \"~\"\n"
           << "AddVoice \"en\" \"male1\" \"plain\"\n"
           << "GenericLanguage \"en\" \"english\" \"utf-8\"\n";
  }
  // The streams above are closed by now, so the server finds complete files. --run-single keeps it
  // in the foreground, so the child is the server itself, and a timeout of 0 keeps it running
  // while no client is connected.
  harness::Command command;
  command.argv = {kServer,         "--run-single", "--config-dir", directory_ + "/conf",
                  "--socket-path", socket(),       "--timeout",    "0",
                  "--log-dir",     directory_};
  // Keeps the user's own speech settings and session out of the test.
  command.inherit_environment = false;
  command.environment = {"HOME=" + directory_, "XDG_RUNTIME_DIR=" + directory_,
                         "XDG_CONFIG_HOME=" + directory_ + "/config", "PATH=/usr/bin:/bin"};
  command.fds = {
      {0, harness::Redirect::null()}, {1, harness::Redirect::null()}, {2, harness::Redirect::null()}};
  try {
    server_ = harness::Child(command);
  } catch (const harness::SpawnError&) {
    failure_ = "speech-dispatcher could not be started";
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (accepts(socket())) {
      return;
    }
    // Reports a server that died at once instead of waiting out the 10 s.
    if (!server_.running()) {
      failure_ = "speech-dispatcher ended at start; see " + directory_ + "/speech-dispatcher.log";
      return;
    }
    std::this_thread::sleep_for(20ms);
  }
  failure_ = "speech-dispatcher did not start";
}

SpeechServer::~SpeechServer() {
  // Stopped first, because the server writes into the directory. After a failed start the
  // directory stays, as the failure message may point to the log in it.
  server_.stop(SIGTERM);
  if (!directory_.empty() && failure_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
}

std::vector<std::string> SpeechServer::said() const {
  std::vector<std::string> lines;
  // Before the first message there is no file, and the list is simply empty.
  std::ifstream file(directory_ + "/said.txt");
  for (std::string line; std::getline(file, line);) {
    lines.push_back(line);
  }
  return lines;
}

// `count` runs from the server's start, not from this call. The file is read before the clock is
// checked, so lines already there count even with a timeout of 0.
bool SpeechServer::waitForSaid(std::size_t count, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (said().size() < count) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

}  // namespace vellora::window_test
