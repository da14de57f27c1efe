#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "harness/spawn.h"

namespace vellora::window_test {

using namespace std::chrono_literals;

// A speech-dispatcher of the test's own, in a directory of its own: its configuration has a single
// output module, whose command writes each text it is given as a line of a file instead of saying
// it. What a program asks it to say is what the test hears. Ends with the object.
class SpeechServer {
 public:
  SpeechServer();
  ~SpeechServer();
  SpeechServer(const SpeechServer&) = delete;
  SpeechServer& operator=(const SpeechServer&) = delete;

  // Whether speech-dispatcher and its library are installed; the tests skip without them.
  static bool installed();

  // Empty when the server runs; otherwise why it does not.
  const std::string& failure() const { return failure_; }
  // For SPEECHD_ADDRESS.
  std::string address() const { return "unix_socket:" + socket(); }

  // The lines said so far.
  std::vector<std::string> said() const;
  // Waits until at least `count` lines have been said; false after `timeout`.
  bool waitForSaid(std::size_t count, std::chrono::milliseconds timeout = 10s) const;

 private:
  std::string socket() const { return directory_ + "/speechd.sock"; }

  std::string directory_;
  std::string failure_;
  harness::Child server_;
};

// A speech server that has hung, in the test's own process: it accepts connections on a socket of
// its own and answers as speech-dispatcher does, until it reads the command that begins with
// `hangs_at` ("SET SELF CLIENT_NAME", the first one a client sends; "SPEAK", the first line it is
// asked to say). From then on it reads what it is sent and answers nothing. Ends with the object.
class HungSpeechServer {
 public:
  explicit HungSpeechServer(std::string hangs_at);
  ~HungSpeechServer();
  HungSpeechServer(const HungSpeechServer&) = delete;
  HungSpeechServer& operator=(const HungSpeechServer&) = delete;

  // Empty when the server runs; otherwise why it does not.
  const std::string& failure() const { return failure_; }
  // For SPEECHD_ADDRESS.
  std::string address() const { return "unix_socket:" + directory_ + "/speechd.sock"; }

  // Waits until it has hung; false after `timeout`.
  bool waitUntilHung(std::chrono::milliseconds timeout = 10s) const;

 private:
  void serve();
  // The answer to one line of a client, as speech-dispatcher gives it; empty once hung.
  std::string answer(const std::string& line, bool& receiving_data);

  const std::string hangs_at_;
  std::string directory_;
  std::string failure_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool hung_ = false;
  int next_message_ = 1;
  std::thread thread_;
};

}  // namespace vellora::window_test
