#pragma once

#include <optional>
#include <string_view>

#include "console/keys.h"

namespace vellora::web {

// A keyboard event of the page, as the browser describes it.
struct KeyEvent {
  std::string_view key;   // KeyboardEvent.key: the character typed, or the key's name ("Enter", "F5")
  std::string_view code;  // KeyboardEvent.code: the physical key ("KeyA", "Numpad1", "NumpadEnter")
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool meta = false;
  bool alt_graph = false;  // AltGr: the key's character is typed as it is
};

// What a keydown means to the game.
struct KeyDown {
  std::optional<Key> key;  // the key the game reads, if the event makes one now
  // The event belongs to the game and the browser must not act on it (Tab moving the focus,
  // Backspace going back, Ctrl-T opening a tab, F5 reloading). Keys that are not the game's (Ctrl-1,
  // a lone Shift, the system key's combinations) stay the browser's.
  bool handled = false;
};

// Turns the page's keyboard events into the keys of the PC keyboard the game was made for: the
// editing keys and their Ctrl forms, the control characters of the Ctrl combinations, function keys
// with and without Shift, Ctrl or Alt, Alt with a letter or digit, the keypad told apart by its
// physical keys, typed characters in code page 437, and a code typed as Alt plus keypad digits.
class KeyMapper {
 public:
  KeyDown keyDown(const KeyEvent& event);
  // Releasing Alt ends a code typed on the keypad while it was held: the character with that code.
  std::optional<Key> keyUp(const KeyEvent& event);
  // The page lost the keyboard: an Alt held meanwhile ends without a character.
  void reset() { alt_code_.reset(); }

 private:
  // The digits typed on the keypad while Alt is held, modulo 256 as the PC keyboard counts them.
  std::optional<int> alt_code_;
};

}  // namespace vellora::web
