#include "audio_sdl/audio_sdl.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string_view>
#include <thread>

#include "audio_sdl/audio_lock.h"
#include "posix/thread_signals.h"
#include "tone_drive/tone_clock.h"
#include "tone_drive/tone_driver_waits.h"
#include "tones/tone_synth.h"

namespace vellora::sdl_audio {

namespace {

constexpr int kFallbackRateHz = 48000;
// About 10 ms at 48 kHz: a queued tone is heard at once and the pause cuts it off at once, while
// smaller buffers underrun on ordinary desktops.
constexpr Uint16 kDeviceFrames = 512;
// How long the tones rest before the stream is closed: longer than the gaps between the tones of
// one moment of the game (a jingle, a tone and the beep after it), so they share one stream.
constexpr std::chrono::milliseconds kCloseAfterIdle{1000};
// How long a reopened stream may take to start before the silent clock stands in for it, and how
// long the first one may take before it takes over from the clock.
constexpr std::chrono::milliseconds kStreamStartLimit{150};
constexpr std::chrono::milliseconds kFirstStreamLimit{5000};

// ALSA, which SDL falls back to when no sound server runs, reports a missing card on standard error,
// where it would land in the middle of the game's screen. A missing sound device is not worth a word:
// its error handler is replaced by one that says nothing. libasound is loaded the way SDL loads it,
// so no header of it is needed; the library stays loaded for the rest of the run.
extern "C" void sayNothing(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsaErrors() {
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (alsa == nullptr) {
    return;
  }
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  const auto set_handler = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (set_handler != nullptr) {
    set_handler(&sayNothing);
  }
}

// The silent clock drives the player from the start. The device opens in the background, without
// holding up the title screen; once it is open, the clock is retired while the player is idle and
// the device's callback takes over, so no tone is split between the two drivers. When no device can
// be had, the clock simply goes on. While the tones rest, the device is closed (see run()).
//
// SDL may have other users in the program (a window), so only its audio subsystem is ours: started
// and ended on the opener thread, which owns it, and SDL as a whole is ended only by whichever of
// its users is the last to go.
class SdlToneOutput final : public ToneOutput {
 public:
  explicit SdlToneOutput(TonePlayer& player) : player_(player) {
    // SDL's hints are process-wide and unguarded: they are set here, on the thread that builds the
    // program and its front end, before the opener thread reads them.
    // The program handles its own signals; SDL must not install handlers of its own.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Vellora");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "Tones");
    clock_.emplace(player_);
    opener_ = std::thread([this] {
      blockAsynchronousSignals();
      run();
      endAudio();
    });
  }

  SdlToneOutput(const SdlToneOutput&) = delete;
  SdlToneOutput& operator=(const SdlToneOutput&) = delete;

  ~SdlToneOutput() override {
    requestStop();
    opener_.join();
    clock_->join();
  }

  void requestStop() override {
    stopping_.store(true);
    stop_.request_stop();
    {
      const std::lock_guard lock(stream_mutex_);
      stream_started_.notify_all();
    }
    const std::lock_guard lock(clock_mutex_);
    clock_->requestShutdown();
  }

 private:
  void run() {
    silenceAlsaErrors();
    {
      const std::lock_guard lock(sdlAudioLock());
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return;
      }
    }
    audio_started_ = true;
    // Drivers that only pretend to play would give worse timing than the clock.
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver == nullptr || std::string_view(driver) == "dummy" || std::string_view(driver) == "disk") {
      giveUpDevice();
      return;
    }
    if (stopping_.load()) {
      return;
    }
    // The sound server's own rate, so that it does not resample.
    SDL_AudioSpec preferred;
    std::memset(&preferred, 0, sizeof preferred);
    char* name = nullptr;
    {
      const std::lock_guard lock(sdlAudioLock());
      if (SDL_GetDefaultAudioInfo(&name, &preferred, 0) == 0 && preferred.freq > 0) {
        rate_hz_ = preferred.freq;
      }
    }
    SDL_free(name);
    if (!openDevice()) {
      giveUpDevice();
      return;
    }
    // The clock goes on driving until the stream runs and the player rests.
    waitForStream(kFirstStreamLimit);
    clock_->requestRetire();
    clock_->join();
    if (stopping_.load()) {
      return;
    }
    engaged_.store(true, std::memory_order_release);

    // An open stream keeps SDL's audio thread and the sound server busy ~94 times a second even
    // while it plays silence, so it is closed once the tones have rested for a while and opened
    // again for the next one. The player is idle all that time, so no tone is cut: the next one
    // simply starts once the stream runs again.
    for (;;) {
      if (!waitUntilIdleFor(player_, kCloseAfterIdle, stop_.get_token())) {
        return;
      }
      engaged_.store(false, std::memory_order_release);
      closeDevice();
      if (!waitUntilActive(player_, stop_.get_token())) {
        return;
      }
      if (!openDevice()) {
        // The device went away: the silent clock keeps the tones' timing from here on.
        startClock();
        giveUpDevice();
        return;
      }
      if (!waitForStream(kStreamStartLimit)) {
        // A stream that is slow to start (sound servers sometimes take seconds) must not hold up
        // the game: the silent clock plays these tones in time, and the stream takes over once
        // they have ended.
        startClock();
        clock_->requestRetire();
        clock_->join();
        if (stopping_.load()) {
          return;
        }
      }
      engaged_.store(true, std::memory_order_release);
    }
  }

  // Without a device for the rest of the run, SDL's audio subsystem is ended at once: some of its
  // drivers keep a thread that looks for new devices every second.
  void giveUpDevice() {
    const std::lock_guard lock(sdlAudioLock());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio_started_ = false;
  }

  void closeDevice() {
    const std::lock_guard lock(sdlAudioLock());
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }

  // The opener's last steps. The subsystem is ended exactly once: ending it also ends SDL's events
  // once for it, which a window relies on. SDL's process-wide leftovers (hints, the thread's error
  // state) go with SDL_Quit, but only when nothing else uses SDL; a window still open ends SDL itself.
  void endAudio() {
    if (device_ != 0) {
      closeDevice();
    }
    if (audio_started_) {
      giveUpDevice();
    }
    if (SDL_WasInit(0) == 0) {
      SDL_Quit();
    }
    // SDL keeps per-thread error state that only this call frees for a thread it did not start.
    SDL_TLSCleanup();
  }

  void startClock() {
    const std::lock_guard lock(clock_mutex_);
    clock_.emplace(player_);
    if (stopping_.load()) {
      clock_->requestShutdown();
    }
  }

  // Waits until the device's callback has run since the device was opened; false after `limit`
  // or once a stop is requested.
  bool waitForStream(std::chrono::milliseconds limit) {
    std::unique_lock lock(stream_mutex_);
    return stream_started_.wait_for(lock, limit, [this] { return stream_running_ || stopping_.load(); }) &&
           !stopping_.load();
  }

  // Opens the device and starts its stream; the callback plays silence until engaged.
  bool openDevice() {
    SDL_AudioSpec wanted;
    describeMonoFloat(wanted, rate_hz_, kDeviceFrames);
    wanted.callback = &SdlToneOutput::fill;
    wanted.userdata = this;
    SDL_AudioSpec obtained;
    std::memset(&obtained, 0, sizeof obtained);
    {
      const std::lock_guard lock(stream_mutex_);
      stream_running_ = false;
    }
    stream_seen_ = false;  // no callback runs while the device is closed
    {
      const std::lock_guard lock(sdlAudioLock());
      device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    }
    if (device_ == 0) {
      return false;
    }
    // The callback is not engaged yet, so the synthesiser is this thread's alone here.
    // Its output lags the ticks by one of the device's blocks, so that the pause's stop lands before
    // the ticks after the one that let the game go on are heard.
    if (!synth_ || synth_->sampleRateHz() != obtained.freq || synth_->blockFrames() != obtained.samples) {
      synth_.emplace(obtained.freq, ToneSynth::kDefaultLevel, obtained.samples);
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  // SDL's audio thread. Never allocates, never blocks beyond the player's short lock.
  static void SDLCALL fill(void* user, Uint8* stream, int length_bytes) {
    auto& self = *static_cast<SdlToneOutput*>(user);
    const std::span<float> out(reinterpret_cast<float*>(stream),
                               static_cast<std::size_t>(length_bytes) / sizeof(float));
    if (!self.stream_seen_) {
      // Once per stream: the opener is waiting to hear that it runs.
      self.stream_seen_ = true;
      {
        const std::lock_guard lock(self.stream_mutex_);
        self.stream_running_ = true;
      }
      self.stream_started_.notify_all();
    }
    if (!self.engaged_.load(std::memory_order_acquire) || self.stopping_.load(std::memory_order_relaxed)) {
      std::fill(out.begin(), out.end(), 0.0f);
      return;
    }
    self.synth_->render(out, self.player_);
  }

  TonePlayer& player_;
  std::mutex clock_mutex_;  // the opener may replace the clock while a stop is requested
  std::optional<ToneClock> clock_;
  std::thread opener_;
  std::stop_source stop_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> engaged_{false};  // publishes synth_ to the callback
  // The opener thread's own: the open device, and whether the audio subsystem is started.
  SDL_AudioDeviceID device_ = 0;
  bool audio_started_ = false;
  int rate_hz_ = kFallbackRateHz;
  // Whether the open device's stream has started: set by its first callback.
  std::mutex stream_mutex_;
  std::condition_variable stream_started_;
  bool stream_running_ = false;
  bool stream_seen_ = false;  // the callback's own copy, touched only by the audio thread
  std::optional<ToneSynth> synth_;
};

}  // namespace

std::mutex& sdlAudioLock() {
  static std::mutex lock;
  return lock;
}

void describeMonoFloat(SDL_AudioSpec& spec, int rate_hz, std::uint16_t frames) {
  std::memset(&spec, 0, sizeof spec);
  spec.freq = rate_hz;
  spec.format = AUDIO_F32SYS;
  spec.channels = 1;
  spec.samples = frames;
}

std::unique_ptr<ToneOutput> startSdlToneOutput(TonePlayer& player) {
  return std::make_unique<SdlToneOutput>(player);
}

}  // namespace vellora::sdl_audio
