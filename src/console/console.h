#pragma once

#include <string>
#include <string_view>

#include "console/number_format.h"
#include "console/random.h"
#include "console/real.h"
#include "console/seams.h"
#include "console/source_location.h"
#include "console/text_screen.h"
#include "console/tone_player.h"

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

  // Hands the screen to the display now.
  void present() { display_.present(screen_); }

  TextScreen& screen() { return screen_; }
  const TextScreen& screen() const { return screen_; }
  RandomState& random() { return random_; }
  TonePlayer& tones() { return tones_; }
  KeySource& keys() { return keys_; }
  Display& display() { return display_; }

 private:
  Display& display_;
  KeySource& keys_;
  Clock& clock_;
  TonePlayer& tones_;
  TextScreen screen_;
  RandomState random_;
};

}  // namespace vellora
