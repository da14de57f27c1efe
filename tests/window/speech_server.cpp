#include "window/speech_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

namespace vellora::window_test {

namespace {

constexpr const char* kServer = "/usr/bin/speech-dispatcher";
constexpr const char* kGenericModule = "/usr/lib/speech-dispatcher-modules/sd_generic";
constexpr const char* kLibrary = "/usr/lib/x86_64-linux-gnu/libspeechd.so.2";

bool accepts(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
  harness::Command command;
  command.argv = {kServer,         "--run-single", "--config-dir", directory_ + "/conf",
                  "--socket-path", socket(),       "--timeout",    "0",
                  "--log-dir",     directory_};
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
    if (!server_.running()) {
      failure_ = "speech-dispatcher ended at start; see " + directory_ + "/speech-dispatcher.log";
      return;
    }
    std::this_thread::sleep_for(20ms);
  }
  failure_ = "speech-dispatcher did not start";
}

SpeechServer::~SpeechServer() {
  server_.stop(SIGTERM);
  if (!directory_.empty() && failure_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
}

std::vector<std::string> SpeechServer::said() const {
  std::vector<std::string> lines;
  std::ifstream file(directory_ + "/said.txt");
  for (std::string line; std::getline(file, line);) {
    lines.push_back(line);
  }
  return lines;
}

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

HungSpeechServer::HungSpeechServer(std::string hangs_at) : hangs_at_(std::move(hangs_at)) {
  char pattern[] = "/tmp/vellora-hung-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    failure_ = "no directory for the server";
    return;
  }
  directory_ = pattern;
  const std::string path = directory_ + "/speechd.sock";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), std::min(path.size() + 1, sizeof address.sun_path - 1));
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 4) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
    failure_ = std::string("the server's socket cannot be made: ") + std::strerror(errno);
    return;
  }
  thread_ = std::thread([this] { serve(); });
}

HungSpeechServer::~HungSpeechServer() {
  if (thread_.joinable()) {
    static_cast<void>(::write(wake_[1], "x", 1));
    thread_.join();
  }
  for (const int fd : {listener_, wake_[0], wake_[1]}) {
    if (fd >= 0) {
      ::close(fd);
    }
  }
  if (!directory_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
}

bool HungSpeechServer::waitUntilHung(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return hung_; });
}

std::string HungSpeechServer::answer(const std::string& line, bool& receiving_data) {
  // Commands are read regardless of case, as speech-dispatcher reads them (libspeechd sends "speak").
  std::string command = line;
  std::transform(command.begin(), command.end(), command.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  {
    const std::lock_guard lock(mutex_);
    if (hung_ || (!receiving_data && command.starts_with(hangs_at_))) {
      hung_ = true;
      changed_.notify_all();
      return "";
    }
  }
  const auto queued = [this] {
    const std::string id = std::to_string(next_message_++);
    return "225-" + id + "\r\n225 OK MESSAGE QUEUED\r\n";
  };
  if (receiving_data) {
    receiving_data = line != ".";
    return receiving_data ? "" : queued();
  }
  if (command.starts_with("SPEAK")) {
    receiving_data = true;
    return "230 OK RECEIVING DATA\r\n";
  }
  if (command.starts_with("CHAR") || command.starts_with("KEY") || command.starts_with("SOUND_ICON")) {
    return queued();
  }
  const std::map<std::string, std::string> answers = {
      {"SET SELF CLIENT_NAME", "208 OK CLIENT NAME SET"},
      {"SET SELF PRIORITY", "202 OK PRIORITY SET"},
      {"QUIT", "231 HAPPY HACKING"},
  };
  for (const auto& [name, reply] : answers) {
    if (command.starts_with(name)) {
      return reply + "\r\n";
    }
  }
  return "300 ERR UNKNOWN COMMAND\r\n";
}

void HungSpeechServer::serve() {
  struct Client {
    int fd;
    std::string input;
    bool receiving_data = false;
  };
  std::vector<Client> clients;
  for (;;) {
    std::vector<pollfd> polled = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    for (const Client& client : clients) {
      polled.push_back({client.fd, POLLIN, 0});
    }
    if (::poll(polled.data(), polled.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    if (polled[0].revents != 0) {
      break;
    }
    if (polled[1].revents != 0) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        clients.push_back({fd, "", false});
      }
    }
    for (std::size_t k = 2; k < polled.size(); ++k) {
      if (polled[k].revents == 0) {
        continue;
      }
      Client& client = clients[k - 2];
      char buffer[4096];
      const ssize_t got = ::read(client.fd, buffer, sizeof buffer);
      if (got <= 0) {
        ::close(client.fd);
        client.fd = -1;
        continue;
      }
      client.input.append(buffer, static_cast<std::size_t>(got));
      for (std::size_t end; (end = client.input.find("\r\n")) != std::string::npos;) {
        const std::string line = client.input.substr(0, end);
        client.input.erase(0, end + 2);
        const std::string reply = answer(line, client.receiving_data);
        if (!reply.empty()) {
          static_cast<void>(::send(client.fd, reply.data(), reply.size(), MSG_NOSIGNAL));
        }
      }
    }
    std::erase_if(clients, [](const Client& client) { return client.fd < 0; });
  }
  for (const Client& client : clients) {
    ::close(client.fd);
  }
}

}  // namespace vellora::window_test
