#pragma once

#include <SDL_keyboard.h>

#include <optional>
#include <string_view>
#include <vector>

#include "console/keys.h"

namespace vellora::window {

// Turns SDL's keyboard events into the keys of a PC keyboard as the line editor knows them.
//
// One press gives SDL a key event and often a text event after it. Typed characters come from the
// text (so that the keyboard layout and compose keys count); every other press is decided from its
// key event alone, and the text SDL may send after it (the "a" of Alt+A, the "-" of Ctrl+minus, the
// digits of the keypad) is dropped.
class KeyDecoder {
 public:
  struct Decoded {
    std::optional<Key> key;
    // Alt+Enter: the window switches fullscreen on or off; the game never sees the press.
    bool toggle_fullscreen = false;
  };

  Decoded keyDown(const SDL_Keysym& key, bool repeat);
  // Releasing Alt ends a code typed as Alt plus digits on the numeric keypad.
  std::optional<Key> keyUp(const SDL_Keysym& key);
  // The characters of a text event, each as a key (code page 437; a character without a code there
  // is a key no entry of the key table matches). Nothing when the press was decided by its key.
  std::vector<Key> text(std::string_view utf8);

 private:
  // Whether a text event now belongs to a typed character: false from a press decided by its key
  // event to the next key event. A character SDL has no key for (one an input tool types) comes as
  // text alone.
  bool text_expected_ = true;
  // Alt plus keypad digits: the code so far, while Alt is held and a digit has been typed.
  std::optional<unsigned> alt_code_;
};

}  // namespace vellora::window
