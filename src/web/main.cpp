// The browser build's program: the game in the page, again and again, for as long as the page is open.
#include <emscripten.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "console/console.h"
#include "session/session.h"
#include "tones/tone_player.h"
#include "web/page.h"
#include "web/page_tones.h"
#include "web/web_front_end.h"

namespace {

constexpr std::string_view kPlayingHint =
    "Type a number and press Enter.  Ins: insert mode.  Ctrl-C: break off.";
constexpr std::string_view kPlayingTouchHint = "Tap your answer, then Enter.";
constexpr std::string_view kEndedHint = "The game has ended. Press a key to play it again.";
constexpr std::string_view kEndedTouchHint = "Game over. Tap Continue to play again.";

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

// The page's clock and sound, as the tone drive sees them.
class Page final : public vellora::web::PageTime, public vellora::web::SoundOutput {
 public:
  double nowMs() override { return vellora::web::page::nowMs(); }
  void wait(double timeout_ms) override { vellora::web::page::wait(timeout_ms); }
  int sampleRateHz() override { return vellora::web::page::soundRateHz(); }
  void play(std::span<const float> samples, bool starts, vellora::web::SoundStream stream) override {
    vellora::web::page::playSound(samples.data(), samples.size(), starts, static_cast<int>(stream));
  }
};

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
  return vellora::web::pageKeyboard().keyDown(eventOf(modifiers)) ? 1 : 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE void vellora_key_up(int modifiers) {
  vellora::web::pageKeyboard().keyUp(eventOf(modifiers));
}

extern "C" EMSCRIPTEN_KEEPALIVE void vellora_keyboard_lost() {
  vellora::web::pageKeyboard().keyboardLost();
}

int main() {
  using namespace vellora;
  Page page;
  web::PageClock clock;
  for (;;) {
    web::page::setHint(kPlayingHint, kPlayingTouchHint);
    {
      web::PageTones page_tones(page, page);
      TonePlayer tones(page_tones, &page_tones);
      // Waiting for a key, the page has the thread; while tones sound it hands it back now and then
      // for their ticks to be run and sounded.
      const auto wait_for_page = [&] {
        tones.runDueTicks();
        page_tones.flush();
        if (const auto next = tones.nextTickDue()) {
          page.wait(std::max(page_tones.msUntilTick(*next), web::PageTones::kKeyWaitStepMs));
        } else {
          page.wait(-1);
        }
      };
      web::WebFrontEnd front_end(wait_for_page, [&] { page_tones.ringBell(); });
      Console console(front_end.display(), front_end.keys(), clock, tones);
      console.setTranscriptListener(front_end.listener());
      const SessionResult result = runSession(console, front_end, true);
      if (!result.error_output.empty()) {
        web::page::logError(result.error_output);
      }
    }
    web::page::setHint(kEndedHint, kEndedTouchHint);
    web::page::setWaitKind(TranscriptListener::Wait::key);
    // Any key starts the next game; it is not the new game's first key.
    bool pressed = false;
    web::pageKeyboard().sendTo([&pressed](const Key&) { pressed = true; });
    while (!pressed) {
      page.wait(-1);
    }
    web::pageKeyboard().sendTo(nullptr);
  }
}
