#pragma once

#include <SDL_keyboard.h>

#include <optional>
#include <string_view>
#include <vector>

#include "keyboard/keys.h"
#include "keyboard/pc_keyboard.h"

namespace vellora::window {

// Turns SDL's keyboard events into presses of the PC keyboard, which makes the game's keys of them.
//
// SDL sends the text a press typed as a text event right after its key event; the window hands the
// two over together. A text event on its own (a character an input tool types) is typed as it is.
class KeyMapper {
 public:
  struct Mapped {
    std::vector<Key> keys;
    // Alt+Enter: the window switches fullscreen on or off; the game never sees the press.
    bool toggle_fullscreen = false;
  };

  // A key pressed, with the text SDL made of it (empty when none).
  Mapped keyDown(const SDL_Keysym& key, bool repeat, std::string_view text);
  // Releasing Alt ends a code typed as Alt plus digits on the numeric keypad.
  std::optional<Key> keyUp(const SDL_Keysym& key);
  // Text that came without a key event of its own.
  static std::vector<Key> text(std::string_view utf8);

  // The press of the PC keyboard that a key event is, with the text SDL made of it: the key by what
  // the layout names it or prints on it, else by its place. (Alt itself and Alt+Enter are the
  // window's own.)
  static PcPress press(const SDL_Keysym& key, bool repeat, std::string_view text);

 private:
  PcKeyboard keyboard_;
};

}  // namespace vellora::window
