#pragma once

#include <cstdint>

namespace vellora::sdl_audio {

// The console bell of a front end with no terminal to ring (the window): it sounds as a PC's does,
// an 896 Hz square wave on the speaker for 31/64 s, through a sound device of its own. The device is opened
// for each ring and closed once it has played, so nothing runs while the bell is quiet. Without a
// sound device the bell is silent. Used on one thread only (the window's event loop).
class Bell {
 public:
  Bell() = default;
  ~Bell();
  Bell(const Bell&) = delete;
  Bell& operator=(const Bell&) = delete;

  void ring();
  // Milliseconds until the ringing bell can be closed, or -1 when it is quiet.
  int msUntilDone() const;
  // Closes the device once it has played what was queued.
  void closeIfDone();
  void close();

  // The bell's timer divisor (1,193,182 / 1331 is about 896 Hz) and its length in player ticks of
  // 2048 timer counts (31/64 s).
  static constexpr std::uint16_t kDivisor = 1331;
  static constexpr int kTicks = 282;

 private:
  // Waits for what is queued to play out.
  void waitForQueue();
  // close(), with the audio lock held.
  void closeLocked();

  bool audio_started_ = false;
  std::uint32_t device_ = 0;  // SDL's device id, 0 while closed
  std::uint32_t done_at_ms_ = 0;
};

}  // namespace vellora::sdl_audio
