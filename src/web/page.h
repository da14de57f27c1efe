#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/random.h"
#include "transcript/transcript.h"

// The page around the game: its canvas, its hint line, its clock and its sound, reached through the
// page's own script. The only part of the browser build that knows it runs in a browser.
namespace vellora::web::page {

// Shows a 640 x 480 picture of opaque RGBA pixels, row by row from the top left.
void showPicture(const std::uint32_t* rgba);
// The one-line text under the picture: `keys` where a keyboard plays, `touch` where the page's
// on-screen keys are tapped (a phone's narrow line, with no Ins or Ctrl).
void setHint(std::string_view keys, std::string_view touch);
// Writes to the browser's log, where a report that also went to the screen is kept.
void logError(std::string_view text);
// The local time of day, by the page's clock.
LocalTime localTime();
// Milliseconds on the page's steady clock.
double nowMs();
// Gives the page back its thread until it calls wake() (a key arrived) or `timeout_ms` have passed;
// a negative timeout waits for the page alone. The game's whole state stays as it is meanwhile.
void wait(double timeout_ms);
// The sample rate of the page's sound; 0 while it has none.
int soundRateHz();
// Plays mono samples of one of the page's sound streams on its audio clock; see SoundOutput::play.
void playSound(const float* samples, std::size_t count, bool starts, int stream);
// Tells the page's on-screen keys what the game's wait takes (a typed answer, or any one key); the
// page keeps it until told otherwise.
void setWaitKind(TranscriptListener::Wait wait);

// The page's reader, for screen readers: the game's transcript, never seen (reader.js). The calls
// follow TranscriptListener's, with UTF-8 texts.
void readerLine(std::string_view text);
void readerWaitBegins(bool answer, std::string_view prompt);
void readerAnswer(std::string_view answer);
void readerWaitEnds(std::string_view line);

}  // namespace vellora::web::page
