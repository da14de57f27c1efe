/*
 * Joins the speech-dispatcher voice source to a speaker whose notices go to standard error, each
 * ended by a newline.
 */
#include "speech/speech.h"

#include <unistd.h>

#include "posix/write_all.h"
#include "speech/speaker.h"
#include "speech/speech_dispatcher.h"

namespace vellora::speech {

std::unique_ptr<TranscriptListener> openSpeech() {
  return std::make_unique<Speaker>(speechDispatcher(),
                                   [](const std::string& line) { writeAll(STDERR_FILENO, line + "\n"); });
}

}  // namespace vellora::speech
