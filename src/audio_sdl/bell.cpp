#include "audio_sdl/bell.h"

#include <SDL.h>

#include <vector>

#include "audio_sdl/audio_lock.h"
#include "tones/bell_tone.h"

namespace vellora::sdl_audio {

namespace {

// The synthesiser's block, as the tones' device plays it.
constexpr int kBlockFrames = 256;
// The device's own buffer: the ring is queued whole and nothing cuts it short, so it can take a
// buffer long enough (about 21 ms) that a busy moment never leaves a gap in the middle of it, which
// 256 frames did now and then.
constexpr Uint16 kDeviceFrames = 1024;
constexpr int kRateHz = 48000;
// Time for the device to play out its own buffer after the last queued sample.
constexpr std::uint32_t kDrainMs = 100;

}  // namespace

Bell::~Bell() {
  close();
}

void Bell::ring() {
  const std::lock_guard lock(sdlAudioLock());
  if (!audio_started_) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      return;
    }
    audio_started_ = true;
  }
  if (device_ == 0) {
    SDL_AudioSpec wanted;
    describeMonoFloat(wanted, kRateHz, kDeviceFrames);
    // No callback: the bell is queued whole, and SDL converts it to what the device takes.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device_ == 0) {
      closeLocked();
      return;
    }
    SDL_PauseAudioDevice(device_, 0);
  }
  const std::vector<float> samples = renderBell(kRateHz, kBlockFrames);
  SDL_QueueAudio(device_, samples.data(), static_cast<Uint32>(samples.size() * sizeof(float)));
  waitForQueue();
}

void Bell::waitForQueue() {
  const Uint32 queued_ms = SDL_GetQueuedAudioSize(device_) / sizeof(float) * 1000 / kRateHz;
  done_at_ms_ = SDL_GetTicks() + queued_ms + kDrainMs;
}

int Bell::msUntilDone() const {
  if (device_ == 0) {
    return -1;
  }
  const auto left = static_cast<std::int32_t>(done_at_ms_ - SDL_GetTicks());
  return left > 0 ? left : 0;
}

void Bell::closeIfDone() {
  if (device_ == 0 || msUntilDone() > 0) {
    return;
  }
  // A sound server can take its time to start a stream: the bell is not cut short for it.
  if (SDL_GetQueuedAudioSize(device_) > 0) {
    waitForQueue();
    return;
  }
  close();
}

void Bell::close() {
  const std::lock_guard lock(sdlAudioLock());
  closeLocked();
}

void Bell::closeLocked() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  if (audio_started_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio_started_ = false;
  }
}

}  // namespace vellora::sdl_audio
