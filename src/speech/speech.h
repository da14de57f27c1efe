#pragma once

#include <memory>

#include "transcript/transcript.h"

namespace vellora::speech {

// The transcript spoken through speech-dispatcher (libspeechd, loaded now; the server is started
// as its own configuration allows, and SPEECHD_ADDRESS names another). Nothing, with one line on
// standard error that says why, when it cannot be reached: the game then plays without speech.
std::unique_ptr<TranscriptSink> openSpeech();

}  // namespace vellora::speech
