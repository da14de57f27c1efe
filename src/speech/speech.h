#pragma once

#include <memory>

#include "transcript/transcript.h"

namespace vellora::speech {

// The transcript spoken through speech-dispatcher (libspeechd, loaded at run time; the server is
// started as its own configuration allows, and SPEECHD_ADDRESS names another). Returns at once:
// the speaker's thread loads the library and reaches the server while the game starts. When that
// fails, or takes longer than Speaker::kOpenBound, one line on standard error says why and the game
// plays on without speech.
std::unique_ptr<TranscriptListener> openSpeech();

}  // namespace vellora::speech
