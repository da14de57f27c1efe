#pragma once

#include "speech/speaker.h"

namespace vellora::speech {

// A voice of speech-dispatcher: one connection of this program's own, in single-thread mode,
// opened and used by the speaker's thread alone. Lines are queued as messages, which nothing but
// the user's own important ones interrupts; the typed keys are text, which the next line may cut
// short.
VoiceSource speechDispatcher();

}  // namespace vellora::speech
