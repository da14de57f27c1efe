/*
 * Turns SDL key events into presses for one PcKeyboard and passes back the keys it makes of them.
 * keyDown deals with Alt and Alt+Enter itself; for the rest, press works out the key and modifiers
 * and keyboard_ does the decoding. A key is looked up by its keycode first, and by its place and
 * printed character second. keyboard_ is the state that keyDown and keyUp share, so the events
 * must arrive in the order they happened. text leaves that state alone.
 */
#include "window/key_mapper.h"

#include <array>

namespace vellora::window {

namespace {

// The PC keys by their places, as SDL numbers them.
struct Place {
  SDL_Scancode scancode;
  PcKey key;
};
// Searched by scancode, and no scancode stands here twice, so the order of the entries does not
// matter. The array takes its size from the list.
constexpr std::array kPlaces = {
    Place{SDL_SCANCODE_ESCAPE, PcKey::esc},
    Place{SDL_SCANCODE_1, PcKey::d1},
    Place{SDL_SCANCODE_2, PcKey::d2},
    Place{SDL_SCANCODE_3, PcKey::d3},
    Place{SDL_SCANCODE_4, PcKey::d4},
    Place{SDL_SCANCODE_5, PcKey::d5},
    Place{SDL_SCANCODE_6, PcKey::d6},
    Place{SDL_SCANCODE_7, PcKey::d7},
    Place{SDL_SCANCODE_8, PcKey::d8},
    Place{SDL_SCANCODE_9, PcKey::d9},
    Place{SDL_SCANCODE_0, PcKey::d0},
    Place{SDL_SCANCODE_MINUS, PcKey::minus},
    Place{SDL_SCANCODE_EQUALS, PcKey::equal},
    Place{SDL_SCANCODE_BACKSPACE, PcKey::backspace},
    Place{SDL_SCANCODE_TAB, PcKey::tab},
    Place{SDL_SCANCODE_Q, PcKey::q},
    Place{SDL_SCANCODE_W, PcKey::w},
    Place{SDL_SCANCODE_E, PcKey::e},
    Place{SDL_SCANCODE_R, PcKey::r},
    Place{SDL_SCANCODE_T, PcKey::t},
    Place{SDL_SCANCODE_Y, PcKey::y},
    Place{SDL_SCANCODE_U, PcKey::u},
    Place{SDL_SCANCODE_I, PcKey::i},
    Place{SDL_SCANCODE_O, PcKey::o},
    Place{SDL_SCANCODE_P, PcKey::p},
    Place{SDL_SCANCODE_LEFTBRACKET, PcKey::bracketLeft},
    Place{SDL_SCANCODE_RIGHTBRACKET, PcKey::bracketRight},
    Place{SDL_SCANCODE_RETURN, PcKey::enter},
    Place{SDL_SCANCODE_A, PcKey::a},
    Place{SDL_SCANCODE_S, PcKey::s},
    Place{SDL_SCANCODE_D, PcKey::d},
    Place{SDL_SCANCODE_F, PcKey::f},
    Place{SDL_SCANCODE_G, PcKey::g},
    Place{SDL_SCANCODE_H, PcKey::h},
    Place{SDL_SCANCODE_J, PcKey::j},
    Place{SDL_SCANCODE_K, PcKey::k},
    Place{SDL_SCANCODE_L, PcKey::l},
    Place{SDL_SCANCODE_SEMICOLON, PcKey::semicolon},
    Place{SDL_SCANCODE_APOSTROPHE, PcKey::quote},
    Place{SDL_SCANCODE_GRAVE, PcKey::grave},
    Place{SDL_SCANCODE_BACKSLASH, PcKey::backslash},
    Place{SDL_SCANCODE_Z, PcKey::z},
    Place{SDL_SCANCODE_X, PcKey::x},
    Place{SDL_SCANCODE_C, PcKey::c},
    Place{SDL_SCANCODE_V, PcKey::v},
    Place{SDL_SCANCODE_B, PcKey::b},
    Place{SDL_SCANCODE_N, PcKey::n},
    Place{SDL_SCANCODE_M, PcKey::m},
    Place{SDL_SCANCODE_COMMA, PcKey::comma},
    Place{SDL_SCANCODE_PERIOD, PcKey::period},
    Place{SDL_SCANCODE_SLASH, PcKey::slash},
    Place{SDL_SCANCODE_SPACE, PcKey::space},
    Place{SDL_SCANCODE_F1, PcKey::f1},
    Place{SDL_SCANCODE_F2, PcKey::f2},
    Place{SDL_SCANCODE_F3, PcKey::f3},
    Place{SDL_SCANCODE_F4, PcKey::f4},
    Place{SDL_SCANCODE_F5, PcKey::f5},
    Place{SDL_SCANCODE_F6, PcKey::f6},
    Place{SDL_SCANCODE_F7, PcKey::f7},
    Place{SDL_SCANCODE_F8, PcKey::f8},
    Place{SDL_SCANCODE_F9, PcKey::f9},
    Place{SDL_SCANCODE_F10, PcKey::f10},
    Place{SDL_SCANCODE_F11, PcKey::f11},
    Place{SDL_SCANCODE_F12, PcKey::f12},
    Place{SDL_SCANCODE_PAUSE, PcKey::pause},
    Place{SDL_SCANCODE_INSERT, PcKey::insert},
    Place{SDL_SCANCODE_DELETE, PcKey::del},
    Place{SDL_SCANCODE_HOME, PcKey::home},
    Place{SDL_SCANCODE_END, PcKey::end},
    Place{SDL_SCANCODE_PAGEUP, PcKey::pageUp},
    Place{SDL_SCANCODE_PAGEDOWN, PcKey::pageDown},
    Place{SDL_SCANCODE_UP, PcKey::up},
    Place{SDL_SCANCODE_DOWN, PcKey::down},
    Place{SDL_SCANCODE_LEFT, PcKey::left},
    Place{SDL_SCANCODE_RIGHT, PcKey::right},
    Place{SDL_SCANCODE_KP_DIVIDE, PcKey::kpDivide},
    Place{SDL_SCANCODE_KP_MULTIPLY, PcKey::kpMultiply},
    Place{SDL_SCANCODE_KP_MINUS, PcKey::kpMinus},
    Place{SDL_SCANCODE_KP_PLUS, PcKey::kpPlus},
    Place{SDL_SCANCODE_KP_ENTER, PcKey::kpEnter},
    Place{SDL_SCANCODE_KP_7, PcKey::kp7},
    Place{SDL_SCANCODE_KP_8, PcKey::kp8},
    Place{SDL_SCANCODE_KP_9, PcKey::kp9},
    Place{SDL_SCANCODE_KP_4, PcKey::kp4},
    Place{SDL_SCANCODE_KP_5, PcKey::kp5},
    Place{SDL_SCANCODE_KP_6, PcKey::kp6},
    Place{SDL_SCANCODE_KP_1, PcKey::kp1},
    Place{SDL_SCANCODE_KP_2, PcKey::kp2},
    Place{SDL_SCANCODE_KP_3, PcKey::kp3},
    Place{SDL_SCANCODE_KP_0, PcKey::kp0},
    Place{SDL_SCANCODE_KP_PERIOD, PcKey::kpPoint},
};

// A scancode missing from the table, such as a Shift key's, gives PcKey::none, which callers take
// as "not found".
PcKey placeOf(SDL_Scancode scancode) {
  for (const Place& place : kPlaces) {
    if (place.scancode == scancode) {
      return place.key;
    }
  }
  return PcKey::none;
}

// The key a keycode without a character names (Home, F5, the keypad's keys ...): the layout may
// put it anywhere, even in the place of another key.
PcKey namedKey(SDL_Keycode sym) {
  // SDL builds the keycode of a key without a character from its scancode plus this mask bit.
  // Clearing the bit gives the scancode back: SDLK_F5 is 0x4000003E, which leaves 0x3E,
  // SDL_SCANCODE_F5, and so PcKey::f5.
  if ((sym & SDLK_SCANCODE_MASK) != 0) {
    return placeOf(static_cast<SDL_Scancode>(sym & ~SDLK_SCANCODE_MASK));
  }
  // These keycodes are plain character codes without the mask bit, so the branch above misses them
  // and they need cases of their own.
  switch (sym) {
    case SDLK_RETURN:
      return PcKey::enter;
    case SDLK_ESCAPE:
      return PcKey::esc;
    case SDLK_BACKSPACE:
      return PcKey::backspace;
    case SDLK_TAB:
      return PcKey::tab;
    case SDLK_SPACE:
      return PcKey::space;
    case SDLK_DELETE:
      return PcKey::del;
    default:
      return PcKey::none;
  }
}

// The keycode's name goes before the place, so a layout that puts Escape on the Caps Lock key
// gives PcKey::esc, whatever the scancode says.
PcKey pcKeyOf(const SDL_Keysym& key) {
  if (const PcKey named = namedKey(key.sym); named != PcKey::none) {
    return named;
  }
  // Other keycodes are the character the layout prints on the key.
  const char32_t character = key.sym > 0 ? static_cast<char32_t>(key.sym) : 0;
  // With a French layout the key in the place of Q carries the keycode 'a', so keyOf gets PcKey::q
  // together with U'a'. A keycode of 0 leaves it the place alone.
  return PcKeyboard::keyOf(placeOf(key.scancode), character);
}

bool isAlt(SDL_Keycode sym) {
  return sym == SDLK_LALT || sym == SDLK_RALT;
}

}  // namespace

// An Alt code spans several calls: pressing Alt resets the keyboard, the keypad digits then go
// through press with the alt modifier set, and keyUp collects the result when Alt is released.
KeyMapper::Mapped KeyMapper::keyDown(const SDL_Keysym& key, bool repeat, std::string_view text) {
  if (isAlt(key.sym)) {
    // A held Alt may repeat; a reset on a repeat would throw away digits typed since the first
    // press.
    if (!repeat) {
      keyboard_.reset();
    }
    return {};
  }
  Mapped mapped;
  // Ctrl+Alt+Enter is left to the keyboard as an ordinary press. Shift is not looked at, and the
  // keypad's Enter has another keycode, so it does not match.
  if ((key.mod & KMOD_ALT) != 0 && (key.mod & KMOD_CTRL) == 0 && key.sym == SDLK_RETURN) {
    // Like any key but a keypad digit, it ends an Alt code being typed.
    keyboard_.reset();
    mapped.toggle_fullscreen = true;
    return mapped;
  }
  mapped.keys = keyboard_.press(press(key, repeat, text)).keys;
  return mapped;
}

PcPress KeyMapper::press(const SDL_Keysym& key, bool repeat, std::string_view text) {
  // Each KMOD mask here covers the left and the right key, so either one sets the flag.
  const PcModifiers modifiers{(key.mod & KMOD_SHIFT) != 0, (key.mod & KMOD_CTRL) != 0,
                              (key.mod & KMOD_ALT) != 0};
  return {pcKeyOf(key), modifiers, text, repeat};
}

std::optional<Key> KeyMapper::keyUp(const SDL_Keysym& key) {
  // Releases of other keys carry no meaning here and leave a code being typed untouched.
  if (!isAlt(key.sym)) {
    return std::nullopt;
  }
  return keyboard_.altReleased();
}

// Needs no mapper, being static, so text from an input tool cannot disturb an Alt code in
// progress.
std::vector<Key> KeyMapper::text(std::string_view utf8) {
  return PcKeyboard::typed(utf8);
}

}  // namespace vellora::window
