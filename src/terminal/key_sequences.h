#pragma once

#include <span>
#include <string_view>

#include "keyboard/keys.h"

namespace vellora::terminal {

// One sequence a terminal sends for a key, and the key it stands for.
struct KeySequence {
  std::string_view bytes;
  Key key;
};

// Sequences that terminals send whether or not the terminal description of $TERM lists them:
// xterm's (also VTE, kitty, tmux, screen), rxvt's and the Linux console's. The terminal library is
// taught each one it does not know yet, so that it decodes them as it does the described keys.
std::span<const KeySequence> commonKeySequences();

// The key of a cursor or editing key sent with xterm's modifier parameter (1 + Shift 1 + Alt 2 +
// Ctrl 4 + Meta 8): Shift does not change such a key on the PC keyboard and Ctrl makes its Ctrl
// form (`ctrl`); Alt and Meta forms have no key of their own.
Key keyForModifier(int modifier, KeyKind plain, KeyKind ctrl);

}  // namespace vellora::terminal
