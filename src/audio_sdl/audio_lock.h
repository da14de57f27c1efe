#pragma once

#include <mutex>

namespace vellora::sdl_audio {

// SDL starts and ends its audio subsystem and opens and closes devices with no lock of its own, and
// two threads use it here: the tones' opener thread and the window's event loop, which rings the
// bell. Every such call of this library is made under this lock.
std::mutex& sdlAudioLock();

}  // namespace vellora::sdl_audio
