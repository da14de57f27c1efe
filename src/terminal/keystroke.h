#pragma once

#include <cstdint>
#include <optional>

#include "keyboard/keys.h"
#include "keyboard/pc_keyboard.h"

namespace vellora::terminal {

// One key as a terminal sends it: the key of the PC keyboard that its sequence names, with the
// modifiers the sequence carries, or the character typed (with Alt when an Esc came before it). What
// the game gets of it is the PC keyboard's business, as for the window and the page.
struct Keystroke {
  PcKey key = PcKey::none;  // none for a character
  PcModifiers modifiers = {};
  char32_t character = 0;  // Unicode; 0 for a key

  static constexpr Keystroke pressed(PcKey key, PcModifiers modifiers = {}) { return {key, modifiers, 0}; }
  static constexpr Keystroke typed(char32_t character, PcModifiers modifiers = {}) {
    return {PcKey::none, modifiers, character};
  }
  // Input that names no key: a sequence nobody knows, a broken character.
  static constexpr Keystroke unknown() { return {}; }
  bool known() const { return key != PcKey::none || character != 0; }
  friend bool operator==(const Keystroke&, const Keystroke&) = default;
};

// What a terminal means by a byte below 0x80 on its own: a printable character is typed, a control
// code is the Ctrl key that makes it (Ctrl-A for 1, Ctrl-2 for 0, Ctrl-J for a line feed), and
// Enter, Tab, Esc and Backspace (DEL, and ^H, which terminals send for it too) are those keys.
Keystroke keystrokeOfByte(std::uint8_t byte);

// The press of the PC keyboard that a keystroke is: its key with its modifiers, or for a character
// with Ctrl or Alt the key that types it. None for a character typed on its own, which is the code
// page's business, and for input that names no key.
std::optional<PcPress> pcPress(const Keystroke& keystroke);

// The game's key for a keystroke: what the PC keyboard gives for its press, the code page's
// character, or a refused key. The terminal has already taken the keystroke from the input, so one
// that gives nothing on the PC (Alt with a keypad digit, whose code only a release of Alt that no
// terminal reports would end) and input that names no key are refused as well.
Key gameKey(const Keystroke& keystroke);

}  // namespace vellora::terminal
