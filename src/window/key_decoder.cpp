#include "window/key_decoder.h"

#include <cstdint>

#include "console/cp437.h"

namespace vellora::window {

namespace {

constexpr std::uint8_t kEsc = 27;

// A key that types a character: one whose keycode is the character it shows, or one SDL has no
// code for (a key given a character of its own by the layout or by an input tool).
bool typesCharacter(SDL_Keycode sym) {
  return sym == SDLK_UNKNOWN || ((sym & SDLK_SCANCODE_MASK) == 0 && sym >= ' ' && sym != SDLK_DELETE);
}

// Shift, Ctrl, the system keys and the locks change what other keys do; pressed alone they are no
// key, and they leave a code being typed on the keypad as it is.
bool isModifierOrLock(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_CAPSLOCK:
    case SDLK_SCROLLLOCK:
      return true;
    default:
      return false;
  }
}

bool isLetter(SDL_Keycode sym) {
  return sym >= 'a' && sym <= 'z';
}
bool isDigit(SDL_Keycode sym) {
  return sym >= '0' && sym <= '9';
}

// Ctrl with a character key, as a PC keyboard gives it: the letters are codes 1 to 26, a few
// digits and punctuation marks have codes of their own, and the rest give nothing at all.
std::optional<Key> ctrlCharacter(SDL_Keycode sym) {
  if (isLetter(sym)) {
    return Key::chr(static_cast<std::uint8_t>(sym - 'a' + 1));
  }
  switch (sym) {
    case '2':
      return Key::chr(0);
    case '6':
      return Key::chr(30);
    case '-':
      return Key::chr(31);
    case '[':
      return Key::chr(kEsc);
    case '\\':
      return Key::chr(28);
    case ']':
      return Key::chr(29);
    case ' ':
      return Key::chr(' ');
    default:
      return std::nullopt;
  }
}

std::optional<Key> altCharacter(SDL_Keycode sym) {
  if (isLetter(sym) || isDigit(sym)) {
    return Key::of(KeyKind::alt, static_cast<std::uint8_t>(sym));
  }
  if (sym == ' ') {
    return Key::chr(' ');
  }
  return Key::of(KeyKind::unknown);
}

// The keypad's digit (0-9) of a scan code, or -1.
int keypadDigit(SDL_Scancode scancode) {
  if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) {
    return scancode - SDL_SCANCODE_KP_1 + 1;
  }
  return scancode == SDL_SCANCODE_KP_0 ? 0 : -1;
}

// The keypad's digits and point: characters while Num Lock is on (Shift turns that round), the
// cursor keys printed beside them otherwise; with Ctrl, the Ctrl forms of those cursor keys.
std::optional<Key> keypadKey(SDL_Scancode scancode, bool ctrl, bool digits) {
  struct Entry {
    SDL_Scancode scancode;
    std::uint8_t character;
    KeyKind plain;
    KeyKind with_ctrl;
  };
  static constexpr Entry kEntries[] = {
      {SDL_SCANCODE_KP_7, '7', KeyKind::home, KeyKind::ctrlHome},
      {SDL_SCANCODE_KP_8, '8', KeyKind::up, KeyKind::unknown},
      {SDL_SCANCODE_KP_9, '9', KeyKind::pageUp, KeyKind::ctrlPageUp},
      {SDL_SCANCODE_KP_4, '4', KeyKind::left, KeyKind::ctrlLeft},
      {SDL_SCANCODE_KP_5, '5', KeyKind::unknown, KeyKind::unknown},
      {SDL_SCANCODE_KP_6, '6', KeyKind::right, KeyKind::ctrlRight},
      {SDL_SCANCODE_KP_1, '1', KeyKind::end, KeyKind::ctrlEnd},
      {SDL_SCANCODE_KP_2, '2', KeyKind::down, KeyKind::unknown},
      {SDL_SCANCODE_KP_3, '3', KeyKind::pageDown, KeyKind::ctrlPageDown},
      {SDL_SCANCODE_KP_0, '0', KeyKind::insert, KeyKind::unknown},
      {SDL_SCANCODE_KP_PERIOD, '.', KeyKind::del, KeyKind::unknown},
  };
  for (const Entry& entry : kEntries) {
    if (entry.scancode == scancode) {
      if (ctrl) {
        return Key::of(entry.with_ctrl);
      }
      return digits ? Key::chr(entry.character) : Key::of(entry.plain);
    }
  }
  return std::nullopt;
}

// The keys that are not characters, each with its Ctrl form (unknown where a PC keyboard's Ctrl
// form is a key no entry of the key table takes).
struct EditingKey {
  SDL_Keycode sym;
  Key plain;
  Key with_ctrl;
};

constexpr EditingKey kEditingKeys[] = {
    {SDLK_RETURN, Key::chr(13), Key::chr(10)},
    {SDLK_BACKSPACE, Key::of(KeyKind::backspace), Key::chr(127)},
    {SDLK_TAB, Key::chr(9), Key::of(KeyKind::unknown)},
    {SDLK_ESCAPE, Key::chr(kEsc), Key::chr(kEsc)},
    {SDLK_DELETE, Key::of(KeyKind::del), Key::of(KeyKind::unknown)},
    {SDLK_INSERT, Key::of(KeyKind::insert), Key::of(KeyKind::unknown)},
    {SDLK_HOME, Key::of(KeyKind::home), Key::of(KeyKind::ctrlHome)},
    {SDLK_END, Key::of(KeyKind::end), Key::of(KeyKind::ctrlEnd)},
    {SDLK_PAGEUP, Key::of(KeyKind::pageUp), Key::of(KeyKind::ctrlPageUp)},
    {SDLK_PAGEDOWN, Key::of(KeyKind::pageDown), Key::of(KeyKind::ctrlPageDown)},
    {SDLK_LEFT, Key::of(KeyKind::left), Key::of(KeyKind::ctrlLeft)},
    {SDLK_RIGHT, Key::of(KeyKind::right), Key::of(KeyKind::ctrlRight)},
    {SDLK_UP, Key::of(KeyKind::up), Key::of(KeyKind::unknown)},
    {SDLK_DOWN, Key::of(KeyKind::down), Key::of(KeyKind::unknown)},
};

// The keys that are neither characters nor keypad keys.
std::optional<Key> otherKey(const SDL_Keysym& key, bool ctrl, bool alt, bool shift) {
  if (key.sym >= SDLK_F1 && key.sym <= SDLK_F12) {
    const auto number = static_cast<std::uint8_t>(key.sym - SDLK_F1 + 1);
    return Key::of(ctrl || alt || shift ? KeyKind::modifiedFunction : KeyKind::function, number);
  }
  // Ctrl-Break: the Pause key with Ctrl.
  if (key.sym == SDLK_PAUSE || key.scancode == SDL_SCANCODE_PAUSE) {
    return ctrl ? std::optional<Key>(Key::chr(3)) : std::nullopt;
  }
  for (const EditingKey& entry : kEditingKeys) {
    if (entry.sym == key.sym) {
      if (alt) {
        return Key::of(KeyKind::unknown);
      }
      if (ctrl) {
        return entry.with_ctrl;
      }
      if (shift && entry.sym == SDLK_TAB) {
        return Key::of(KeyKind::shiftTab);
      }
      return entry.plain;
    }
  }
  // Modifiers, locks, Print Screen, the system's own keys: no key of the game.
  return std::nullopt;
}

}  // namespace

KeyDecoder::Decoded KeyDecoder::keyDown(const SDL_Keysym& key, bool repeat) {
  const bool ctrl = (key.mod & KMOD_CTRL) != 0;
  const bool alt = (key.mod & KMOD_ALT) != 0;
  const bool shift = (key.mod & KMOD_SHIFT) != 0;
  const bool num_lock = (key.mod & KMOD_NUM) != 0;
  // A modifier types nothing itself, so a text that follows it is a character's.
  text_expected_ = true;
  if (key.sym == SDLK_LALT || key.sym == SDLK_RALT) {
    if (!repeat) {
      alt_code_.reset();
    }
    return {};
  }
  if (isModifierOrLock(key.sym)) {
    return {};
  }
  text_expected_ = false;
  const int digit = keypadDigit(key.scancode);
  if (alt && !ctrl && digit >= 0) {
    if (!repeat) {
      alt_code_ = (alt_code_.value_or(0) * 10 + static_cast<unsigned>(digit)) % 256;
    }
    return {};
  }
  alt_code_.reset();

  if (alt && !ctrl && key.sym == SDLK_RETURN) {
    Decoded decoded;
    decoded.toggle_fullscreen = true;
    return decoded;
  }
  switch (key.scancode) {
    case SDL_SCANCODE_KP_ENTER:
      if (alt) {
        return {Key::of(KeyKind::unknown)};
      }
      return {ctrl ? Key::chr(10) : Key::of(KeyKind::enter)};
    case SDL_SCANCODE_KP_DIVIDE:
    case SDL_SCANCODE_KP_MULTIPLY:
    case SDL_SCANCODE_KP_MINUS:
    case SDL_SCANCODE_KP_PLUS: {
      if (ctrl || alt) {
        return {Key::of(KeyKind::unknown)};
      }
      static constexpr char kSigns[] = "/*-+";
      return {Key::chr(static_cast<std::uint8_t>(kSigns[key.scancode - SDL_SCANCODE_KP_DIVIDE]))};
    }
    default:
      break;
  }
  if (const auto keypad = keypadKey(key.scancode, ctrl, num_lock != shift)) {
    return {alt ? Key::of(KeyKind::unknown) : *keypad};
  }
  if (typesCharacter(key.sym)) {
    if (ctrl && alt) {
      return {Key::of(KeyKind::unknown)};
    }
    if (ctrl) {
      return {ctrlCharacter(key.sym)};
    }
    if (alt) {
      return {altCharacter(key.sym)};
    }
    text_expected_ = true;
    return {};
  }
  return {otherKey(key, ctrl, alt, shift)};
}

std::optional<Key> KeyDecoder::keyUp(const SDL_Keysym& key) {
  text_expected_ = true;
  if ((key.sym != SDLK_LALT && key.sym != SDLK_RALT) || !alt_code_) {
    return std::nullopt;
  }
  const unsigned code = *alt_code_;
  alt_code_.reset();
  // Code 0 types nothing, and an enhanced keyboard takes 224 and 240 for the prefix of its separate
  // cursor keys.
  if (code == 0 || code == 224 || code == 240) {
    return std::nullopt;
  }
  return Key::chr(static_cast<std::uint8_t>(code));
}

std::vector<Key> KeyDecoder::text(std::string_view utf8) {
  std::vector<Key> keys;
  if (!text_expected_) {
    return keys;
  }
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int length = lead < 0x80         ? 1
                       : (lead >> 5) == 6  ? 2
                       : (lead >> 4) == 14 ? 3
                       : (lead >> 3) == 30 ? 4
                                           : 0;
    char32_t ch = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    bool valid = length > 0 && i + static_cast<std::size_t>(length) <= utf8.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
      valid = (next & 0xC0) == 0x80;
      ch = (ch << 6) | (next & 0x3F);
    }
    i += valid ? static_cast<std::size_t>(length) : 1;
    const auto code = valid ? unicodeToCp437(ch) : std::nullopt;
    keys.push_back(code ? Key::chr(*code) : Key::of(KeyKind::unknown));
  }
  return keys;
}

}  // namespace vellora::window
