// The browser build's program: the game in the page, again and again, for as long as the page is open.
#include <emscripten.h>

#include <cstring>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/tone_player.h"
#include "program/session.h"
#include "web/page.h"
#include "web/web_front_end.h"

namespace {

constexpr std::string_view kPlayingHint =
    "Type a number and press Enter.  Ins: insert mode.  Ctrl-C: break off.";
constexpr std::string_view kEndedHint = "The game has ended. Press a key to play it again.";

// Where the page writes a key event's key and code, as UTF-8 with a terminating zero. The page calls
// the game's functions while the game waits, and a call then must not take anything of the stack.
constexpr std::size_t kKeyTextBytes = 64;
char key_text[kKeyTextBytes];
char code_text[kKeyTextBytes];

vellora::web::KeyEvent eventOf(int modifiers) {
  vellora::web::KeyEvent event;
  event.key = std::string_view(key_text, ::strnlen(key_text, kKeyTextBytes));
  event.code = std::string_view(code_text, ::strnlen(code_text, kKeyTextBytes));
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

extern "C" EMSCRIPTEN_KEEPALIVE char* vellora_key_text() {
  return key_text;
}

extern "C" EMSCRIPTEN_KEEPALIVE char* vellora_code_text() {
  return code_text;
}

// The page's key handlers, with the event's key and code written to the two texts above.
// `modifiers`: Ctrl 1, Shift 2, Alt 4, Meta 8, AltGr 16. Returns 1 when the key is the game's and the
// browser must leave it alone.
extern "C" EMSCRIPTEN_KEEPALIVE int vellora_key_down(int modifiers) {
  return vellora::web::pageKeys().keyDown(eventOf(modifiers)) ? 1 : 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE void vellora_key_up(int modifiers) {
  vellora::web::pageKeys().keyUp(eventOf(modifiers));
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
      const SessionResult result = runSession(console, front_end, true);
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
