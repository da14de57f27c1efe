#pragma once

#include <cstdint>
#include <mutex>

struct SDL_AudioSpec;

namespace vellora::sdl_audio {

// SDL starts and ends its audio subsystem and opens and closes devices with no lock of its own, and
// two threads use it here: the tones' opener thread and the window's event loop, which rings the
// bell. Every such call of this library is made under this lock.
std::mutex& sdlAudioLock();

// The format every device of this library asks for: mono 32-bit float samples at `rate_hz`, in
// buffers of `frames`, with no callback yet.
void describeMonoFloat(SDL_AudioSpec& spec, int rate_hz, std::uint16_t frames);

}  // namespace vellora::sdl_audio
