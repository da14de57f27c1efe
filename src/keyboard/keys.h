#pragma once

#include <cstdint>

namespace vellora {

// A key as the line editor sees it. Character keys and Ctrl-letters arrive as `character` with
// their code (Ctrl-A is 1, Enter is 13, Tab is 9, Esc is 27, Ctrl-C is 3 ...); the editor applies
// the key table to the control codes. Keys that have no code of their own have a kind.
enum class KeyKind : std::uint8_t {
  character,  // `code` 0-255
  enter,      // keypad Enter (the main Enter key is character 13)
  backspace,  // the Backspace key, whatever byte the terminal sends for it
  del,
  insert,
  home,
  end,
  left,
  right,
  up,
  down,
  pageUp,
  pageDown,
  ctrlLeft,
  ctrlRight,
  ctrlEnd,
  ctrlHome,
  ctrlPageUp,
  ctrlPageDown,
  shiftTab,
  function,          // F1-F12 alone; `code` is the number
  modifiedFunction,  // F1-F12 with Shift, Ctrl or Alt; `code` is the number
  alt,               // Alt with a letter or digit; `code` is the character
  unknown,           // a sequence no key table entry matches
  endOfInput,        // redirected input has ended
};

struct Key {
  KeyKind kind = KeyKind::character;
  std::uint8_t code = 0;

  static constexpr Key chr(std::uint8_t c) { return Key{KeyKind::character, c}; }
  static constexpr Key of(KeyKind k, std::uint8_t c = 0) { return Key{k, c}; }
  friend bool operator==(const Key&, const Key&) = default;
};

}  // namespace vellora
