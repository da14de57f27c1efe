#pragma once

#include <string>
#include <string_view>

#include "console/number_format.h"
#include "console/random.h"
#include "console/reports.h"
#include "console/seams.h"
#include "core/real.h"
#include "core/run_error.h"
#include "core/source_location.h"
#include "screen/text_screen.h"
#include "tones/tone_player.h"
#include "transcript/transcript.h"

namespace vellora {

// The console services: everything the game asks of the machine. It owns the pure models (the
// screen, the generator) and reaches the machine only through the seams it is given.
class Console {
 public:
  Console(Display& display, KeySource& keys, Clock& clock, TonePlayer& tones);
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Text screen.
  void initScreen(std::source_location where = std::source_location::current());
  void clearScreen() { screen_.clearScreen(); }
  void setColor(int color, std::source_location where = std::source_location::current()) {
    screen_.setColor(color, where);
  }
  void locate(int row, int column, std::source_location where = std::source_location::current()) {
    screen_.locate(row, column, where);
  }
  void tabTo(int column) { screen_.tabTo(column); }
  void printText(std::string_view text, PrintEnding ending) { screen_.printText(text, ending); }
  void printNumber(Real value, PrintEnding ending) { vellora::printNumber(screen_, value, ending); }

  // Numeric input: asks `prompt` followed by "? " until a line holding one number is entered.
  Real inputNumber(std::string_view prompt, std::source_location where = std::source_location::current());
  // The line editor at the screen cursor; returns the text when Enter is pressed.
  std::string readLine(std::source_location where = std::source_location::current());

  // The pause: "Press any key to continue . . ." and one key.
  void pauseForKey(std::source_location where = std::source_location::current());
  void runCommandLine(std::string_view command, std::source_location where = std::source_location::current());

  // Tones.
  void playTone(int frequency_hz, Real duration_ticks,
                std::source_location where = std::source_location::current()) {
    tones_.playTone(frequency_hz, duration_ticks, where);
  }
  void beep() { tones_.beep(); }
  void stopAllTones() { tones_.stopAllTones(); }

  // Random numbers.
  void randomizeFromTimer();
  Real drawCard() { return random_.drawCard(); }

  // The reports of the endings, written at the text cursor as the system's console output writes
  // them: plain glyphs, each line end a newLine, in light grey whatever the game last set. A screen
  // that was never set up has nothing to write on; the report then writes nothing there.

  // A fatal error: the report line on the row below the cursor, the cursor on the row after it.
  void reportFatal(const RunError& error);
  // The break: the keys typed so far are dropped, then "*Break*" right after the typed answer.
  void reportBreak();
  // A failure below the game: its code and its description, each on a row of its own below the
  // cursor's, the cursor on the row after them.
  void reportLowLevelFailure(const LowLevelFailure& failure);
  // "Hit any key to return to system" on a row of its own; after a moment to see it, the keys
  // typed so far are dropped and one more key ends it, unshown, with a line end.
  void endOfRunPrompt();

  // Hands the screen to the display (and its news to the transcript) now, once the screen has been
  // set up.
  void present() {
    if (screen_.used()) {
      show();
    }
  }

  // Where the transcript of the game goes, or nullptr (the default) when no front end listens.
  void setTranscriptListener(TranscriptListener* listener) { transcript_.setListener(listener); }

  TextScreen& screen() { return screen_; }
  const TextScreen& screen() const { return screen_; }

 private:
  void show() {
    transcript_.show(screen_);
    display_.present(screen_);
  }
  // The console's bell (a beep once the tones are over, or code 7 printed).
  void ringBell();

  Display& display_;
  KeySource& keys_;
  Clock& clock_;
  TonePlayer& tones_;
  TextScreen screen_;
  RandomState random_;
  Transcript transcript_;
};

}  // namespace vellora
