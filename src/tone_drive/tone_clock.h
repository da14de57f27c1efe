#pragma once

#include <atomic>
#include <stop_token>
#include <thread>

#include "tones/tone_player.h"

namespace vellora {

// The silent driver: a thread that runs the player's ticks from the steady clock while the player is
// active and blocks, with no timeout, while it is idle. It keeps the tones' timing when there is no
// sound device to drive them.
class ToneClock {
 public:
  explicit ToneClock(TonePlayer& player);
  ToneClock(const ToneClock&) = delete;
  ToneClock& operator=(const ToneClock&) = delete;
  ~ToneClock();

  // Ends the thread as soon as the player is idle, so that another driver can take over without a
  // tone being split between the two. Does not wait; join() does.
  void requestRetire();
  // Ends the thread at once, even in the middle of a tone. Does not wait.
  void requestShutdown();
  void join();

 private:
  void run();
  // Runs ticks at their deadlines until the player is idle or a shutdown is requested.
  void drive();

  TonePlayer& player_;
  std::stop_source wake_;  // ends the idle wait: a retire or a shutdown
  std::atomic<bool> shutdown_{false};
  std::thread thread_;
};

}  // namespace vellora
