#pragma once

#include <span>
#include <string_view>

#include "keyboard/pc_keyboard.h"
#include "terminal/keystroke.h"

namespace vellora::terminal {

// One sequence a terminal sends for a key, and the keystroke it stands for.
struct KeySequence {
  constexpr KeySequence(std::string_view sequence, PcKey key, PcModifiers modifiers = {})
      : bytes(sequence), keystroke(Keystroke::pressed(key, modifiers)) {}
  constexpr KeySequence(std::string_view sequence, char character)
      : bytes(sequence), keystroke(Keystroke::typed(static_cast<char32_t>(character))) {}

  std::string_view bytes;
  Keystroke keystroke;
};

// Sequences that terminals send whether or not the terminal description of $TERM lists them:
// xterm's (also VTE, kitty, tmux, screen), rxvt's and the Linux console's. The terminal library is
// taught each one it does not know yet, so that it decodes them as it does the described keys.
std::span<const KeySequence> commonKeySequences();

// The modifiers of xterm's modifier parameter, 1 + Shift 1 + Alt 2 + Ctrl 4 + Meta 8. Meta counts
// as Alt: the PC has no Meta key, and terminals can be set to report Alt as Meta.
PcModifiers xtermModifiers(int parameter);

// The function key F`number`, 1 to 12.
PcKey functionKey(int number);

}  // namespace vellora::terminal
