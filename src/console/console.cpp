/*
 * Routes the screen's bell through the tone player, whose own bell callback returns here to reach
 * the transcript and the display.
 */
#include "console/console.h"

namespace vellora {

Console::Console(Display& display, KeySource& keys, Clock& clock, TonePlayer& tones)
    : display_(display), keys_(keys), clock_(clock), tones_(tones) {
  // These callbacks capture this, so none may run once the console is gone.
  screen_.setBellHandler([this] { tones_.beep(); });
  tones_.setBeforeWait([this] { show(); });
  tones_.setBell([this] { ringBell(); });
}

void Console::ringBell() {
  // What was printed before the bell is heard before it.
  if (screen_.used()) {
    transcript_.bellRings(screen_);
  }
  display_.bell();
}

void Console::initScreen(std::source_location where) {
  // Opened first, since show() presents to it.
  display_.open(where);
  screen_.initScreen();
  show();
}

void Console::randomizeFromTimer() {
  random_.randomizeFromTimer(timeOfDay(clock_.localTime()));
}

}  // namespace vellora
