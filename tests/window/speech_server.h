#pragma once

#include <chrono>
#include <string>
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

}  // namespace vellora::window_test
