#pragma once

#include <optional>
#include <string_view>

#include "keyboard/keys.h"
#include "keyboard/pc_keyboard.h"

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

// What the PC keyboard's answer to a press means to the page. The press's text is at most one
// character, so it gives the page one key at most.
KeyDown keyDownOf(const PcKeys& keys);

// Turns the page's keyboard events into presses of the PC keyboard the game was made for, which
// makes the game's keys of them: the keypad told apart by its physical keys, typed characters as the
// browser names them, and the rest by the keys' names.
class KeyMapper {
 public:
  KeyDown keyDown(const KeyEvent& event);
  // Releasing Alt ends a code typed on the keypad while it was held: the character with that code.
  std::optional<Key> keyUp(const KeyEvent& event);
  // The page lost the keyboard: an Alt held meanwhile ends without a character.
  void reset() { keyboard_.reset(); }

  // The press of the PC keyboard that a keydown is, with the character it typed; none for the
  // system's shortcuts, which stay the browser's. (Alt itself is the mapper's own.)
  static std::optional<PcPress> press(const KeyEvent& event);

 private:
  PcKeyboard keyboard_;
};

}  // namespace vellora::web
