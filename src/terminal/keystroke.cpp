#include "terminal/keystroke.h"

namespace vellora::terminal {

Keystroke keystrokeOfByte(std::uint8_t byte) {
  switch (byte) {
    case 8:
    case 127:
      return Keystroke::pressed(PcKey::backspace);
    case 9:
      return Keystroke::pressed(PcKey::tab);
    case 13:
      return Keystroke::pressed(PcKey::enter);
    case 27:
      return Keystroke::pressed(PcKey::esc);
    default:
      break;
  }
  if (byte < 0x20) {
    // Ctrl with the key of the character 64 above the code: Ctrl-@ is 0, Ctrl-A 1, Ctrl-_ 31.
    return Keystroke::pressed(PcKeyboard::keyTyping(byte + 0x40u), {.ctrl = true});
  }
  return byte < 0x80 ? Keystroke::typed(byte) : Keystroke::unknown();
}

std::optional<PcPress> pcPress(const Keystroke& keystroke) {
  if (keystroke.key != PcKey::none) {
    return PcPress{keystroke.key, keystroke.modifiers};
  }
  if (keystroke.known() && (keystroke.modifiers.ctrl || keystroke.modifiers.alt)) {
    return PcPress{PcKeyboard::keyTyping(keystroke.character), keystroke.modifiers};
  }
  return std::nullopt;
}

Key gameKey(const Keystroke& keystroke) {
  const Key refused = Key::of(KeyKind::unknown);
  const std::optional<PcPress> press = pcPress(keystroke);
  if (!press) {
    return keystroke.known() ? PcKeyboard::typed(keystroke.character) : refused;
  }
  // No code typed with Alt on the keypad ever ends here, so each press can have a keyboard of its
  // own.
  PcKeyboard keyboard;
  const PcKeys keys = keyboard.press(*press);
  return keys.keys.empty() ? refused : keys.keys.front();
}

}  // namespace vellora::terminal
