#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "keyboard/keys.h"

namespace vellora {

// The keys of the PC keyboard the game was made for, named by what the US layout prints on them.
// The front ends say which of them a press was; what it gives the game is the keyboard's business.
enum class PcKey : std::uint8_t {
  none,  // a modifier, a lock or a key the PC keyboard does not have
  esc,
  d1,
  d2,
  d3,
  d4,
  d5,
  d6,
  d7,
  d8,
  d9,
  d0,
  minus,
  equal,
  backspace,
  tab,
  q,
  w,
  e,
  r,
  t,
  y,
  u,
  i,
  o,
  p,
  bracketLeft,
  bracketRight,
  enter,
  a,
  s,
  d,
  f,
  g,
  h,
  j,
  k,
  l,
  semicolon,
  quote,
  grave,
  backslash,
  z,
  x,
  c,
  v,
  b,
  n,
  m,
  comma,
  period,
  slash,
  space,
  f1,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  f11,
  f12,
  pause,  // Pause, and Break with Ctrl
  // The separate cursor keys of the enhanced keyboard.
  insert,
  del,
  home,
  end,
  pageUp,
  pageDown,
  up,
  down,
  left,
  right,
  // The numeric keypad.
  kpDivide,
  kpMultiply,
  kpMinus,
  kpPlus,
  kpEnter,
  kp7,
  kp8,
  kp9,
  kp4,
  kp5,
  kp6,
  kp1,
  kp2,
  kp3,
  kp0,
  kpPoint,
};

struct PcModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  friend bool operator==(const PcModifiers&, const PcModifiers&) = default;
};

// One press, as a front end saw it.
struct PcPress {
  PcKey key = PcKey::none;
  PcModifiers modifiers = {};
  // What the system typed with the press (UTF-8), following its keyboard layout: empty when it typed
  // nothing (a key without a character, a dead key, the keypad as cursor keys).
  std::string_view text = {};
  // The key is held and the system repeats it.
  bool repeat = false;
  friend bool operator==(const PcPress&, const PcPress&) = default;
};

// What a press gives the game.
struct PcKeys {
  std::vector<Key> keys;
  // The PC keyboard makes something of the press: keys, or a digit of an Alt code. False where it
  // gives nothing at all (Ctrl with most digits and signs, a lone modifier), so that the press can
  // stay the system's.
  bool taken = false;
};

// The PC keyboard: turns presses into the game's keys as the PC's keyboard routine does, with the
// codes it puts into the keyboard buffer, and collects the code typed as Alt plus keypad digits.
// Without Ctrl or Alt, a press that the system typed a character with types that character (so
// the layout, compose keys and the keypad's Num Lock are the system's); every other press gives
// the PC's code for its key and modifiers.
class PcKeyboard {
 public:
  PcKeys press(const PcPress& press);
  // Alt let go: the character whose code was typed on the keypad while it was held, if any.
  std::optional<Key> altReleased();
  // A new press of Alt, or the keyboard gone elsewhere: a code being typed is dropped.
  void reset() { alt_code_.reset(); }

  // Characters the system typed without a key of the PC's (an input tool, a character the layout
  // puts on a key of its own): each in code page 437, or a key no entry of the key table takes.
  static std::vector<Key> typed(std::string_view utf8);
  static Key typed(char32_t character);
  // An ASCII letter or digit.
  static bool isLetterOrDigit(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  }
  // The only character of `utf8`, when it holds exactly one.
  static std::optional<char32_t> onlyCharacter(std::string_view utf8);

  // Which PC key a press was, from what the front end knows of it: `place`, the key at its place on
  // the keyboard (none when unknown), and `character`, what the layout prints on it (0 when
  // unknown). A letter goes by the layout's letter, as shortcuts do; other keys by their place; a
  // key whose place is unknown by the US key that types the character.
  static PcKey keyOf(PcKey place, char32_t character);
  // The key of the US layout's main block that types `character`, with or without Shift.
  static PcKey keyTyping(char32_t character);

 private:
  std::optional<unsigned> alt_code_;
};

}  // namespace vellora
