/*
 * Joins the two halves of speech: the voice opened on the server is moved into a Speaker, which
 * then owns and feeds it.
 */
#include "speech/speech.h"

#include <unistd.h>

#include "posix/write_all.h"
#include "speech/speaker.h"
#include "speech/speech_dispatcher.h"

namespace vellora::speech {

std::unique_ptr<TranscriptSink> openSpeech() {
  VoiceOpening opening = openSpeechDispatcher();
  if (!opening.voice) {
    writeAll(STDERR_FILENO, opening.failure + "\n");
    return nullptr;
  }
  return std::make_unique<Speaker>(std::move(opening.voice));
}

}  // namespace vellora::speech
