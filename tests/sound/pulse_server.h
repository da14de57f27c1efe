#pragma once

#include <string>
#include <vector>

#include "harness/spawn.h"

namespace vellora::sound {

// A PulseAudio server of the test's own, in a directory of its own, with one null sink at 48 kHz
// mono whose monitor can be recorded: what a program plays to it is what the test hears. Ends with
// the object.
class PulseServer {
 public:
  static constexpr int kRateHz = 48000;

  PulseServer();
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  // Whether pulseaudio, pactl and parec are installed; the tests skip without them.
  static bool installed();

  // Empty when the server runs; otherwise why it does not.
  const std::string& failure() const { return failure_; }
  // For PULSE_SERVER.
  std::string address() const { return "unix:" + directory_ + "/native"; }

  // Waits until some program plays to the sink and the sink has been running for `seconds` of the
  // recording (started before): the program's stream has then been asked for sound for a while,
  // not just connected. False after `timeout_ms`.
  bool waitForPlaying(double seconds, int timeout_ms = 10000) const;

  // Records the sink from now on, until stopRecording, which gives the samples. Start it before
  // the program: the null sink wakes for a new stream only at the end of the block it is in (up to
  // two seconds) unless a stream that asks for a short latency, such as this recording, keeps it
  // awake.
  void startRecording();
  std::vector<float> stopRecording();

 private:
  std::string directory_;
  std::string failure_;
  harness::Child server_;
  harness::Child recorder_;
};

}  // namespace vellora::sound
