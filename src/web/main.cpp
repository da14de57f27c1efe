// The browser build's program: the game in the page, again and again, for as long as the page is open.
#include <emscripten.h>

#include <string>

#include "console/console.h"
#include "console/tone_player.h"
#include "program/session.h"
#include "web/page.h"
#include "web/web_front_end.h"

namespace {

constexpr std::string_view kPlayingHint =
    "Type a number and press Enter.  Ins: insert mode.  Ctrl-T: function-key line.  Ctrl-C: break off.";
constexpr std::string_view kEndedHint = "The game has ended. Press a key to play it again.";

vellora::web::KeyEvent eventOf(const char* key, const char* code, int modifiers) {
  vellora::web::KeyEvent event;
  event.key = key;
  event.code = code;
  event.ctrl = (modifiers & 1) != 0;
  event.shift = (modifiers & 2) != 0;
  event.alt = (modifiers & 4) != 0;
  event.meta = (modifiers & 8) != 0;
  event.alt_graph = (modifiers & 16) != 0;
  return event;
}

void waitForPage() {
  vellora::web::page::wait(-1);
}

}  // namespace

// The page's key handlers. `modifiers`: Ctrl 1, Shift 2, Alt 4, Meta 8, AltGr 16. Returns 1 when the
// key is the game's and the browser must leave it alone.
extern "C" EMSCRIPTEN_KEEPALIVE int vellora_key_down(const char* key, const char* code, int modifiers) {
  return vellora::web::pageKeys().keyDown(eventOf(key, code, modifiers)) ? 1 : 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE void vellora_key_up(const char* key, const char* code, int modifiers) {
  vellora::web::pageKeys().keyUp(eventOf(key, code, modifiers));
}

extern "C" EMSCRIPTEN_KEEPALIVE void vellora_keyboard_lost() {
  vellora::web::pageKeys().keyboardLost();
}

int main() {
  using namespace vellora;
  web::PageClock clock;
  for (;;) {
    web::page::setHint(kPlayingHint);
    {
      TonePlayer tones(TonePlayer::Drive::manual);
      web::WebFrontEnd front_end(waitForPage);
      Console console(front_end.display(), front_end.keys(), clock, tones);
      const SessionResult result = runSession(console, front_end, tones, true);
      if (!result.error_output.empty()) {
        web::page::logError(result.error_output);
      }
    }
    web::page::setHint(kEndedHint);
    web::pageKeys().clear();
    while (web::pageKeys().empty()) {
      waitForPage();
    }
    web::pageKeys().clear();
  }
}
