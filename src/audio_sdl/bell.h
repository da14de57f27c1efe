#pragma once

#include <cstdint>

#include "front_end/bell_sound.h"

namespace vellora::sdl_audio {

// The console bell of a front end with no terminal to ring (the window): the PC's bell (renderBell)
// through an SDL sound device of its own. The device is opened for each ring and closed once it has
// played, so nothing runs while the bell is quiet.
class Bell final : public BellSound {
 public:
  Bell() = default;
  ~Bell() override;
  Bell(const Bell&) = delete;
  Bell& operator=(const Bell&) = delete;

  void ring() override;
  int msUntilDone() const override;
  void closeIfDone() override;
  void close() override;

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
