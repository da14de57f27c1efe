#include "web/key_map.h"

#include <array>

namespace vellora::web {

namespace {

// The PC keys by the names the browser gives them: KeyboardEvent.code names the physical key, and
// KeyboardEvent.key names a key without a character ("Enter", "ArrowLeft", "F5"). Letters and
// digits go by their characters.
struct Name {
  std::string_view name;
  PcKey key;
};
constexpr std::array kNames = {
    Name{"Escape", PcKey::esc},
    Name{"Minus", PcKey::minus},
    Name{"Equal", PcKey::equal},
    Name{"Backspace", PcKey::backspace},
    Name{"Tab", PcKey::tab},
    Name{"BracketLeft", PcKey::bracketLeft},
    Name{"BracketRight", PcKey::bracketRight},
    Name{"Enter", PcKey::enter},
    Name{"Semicolon", PcKey::semicolon},
    Name{"Quote", PcKey::quote},
    Name{"Backquote", PcKey::grave},
    Name{"Backslash", PcKey::backslash},
    Name{"Comma", PcKey::comma},
    Name{"Period", PcKey::period},
    Name{"Slash", PcKey::slash},
    Name{"Space", PcKey::space},
    Name{"F1", PcKey::f1},
    Name{"F2", PcKey::f2},
    Name{"F3", PcKey::f3},
    Name{"F4", PcKey::f4},
    Name{"F5", PcKey::f5},
    Name{"F6", PcKey::f6},
    Name{"F7", PcKey::f7},
    Name{"F8", PcKey::f8},
    Name{"F9", PcKey::f9},
    Name{"F10", PcKey::f10},
    Name{"F11", PcKey::f11},
    Name{"F12", PcKey::f12},
    Name{"Pause", PcKey::pause},
    Name{"Cancel", PcKey::pause},  // what some browsers name Ctrl-Break
    Name{"Insert", PcKey::insert},
    Name{"Delete", PcKey::del},
    Name{"Home", PcKey::home},
    Name{"End", PcKey::end},
    Name{"PageUp", PcKey::pageUp},
    Name{"PageDown", PcKey::pageDown},
    Name{"ArrowUp", PcKey::up},
    Name{"ArrowDown", PcKey::down},
    Name{"ArrowLeft", PcKey::left},
    Name{"ArrowRight", PcKey::right},
    Name{"NumpadDivide", PcKey::kpDivide},
    Name{"NumpadMultiply", PcKey::kpMultiply},
    Name{"NumpadSubtract", PcKey::kpMinus},
    Name{"NumpadAdd", PcKey::kpPlus},
    Name{"NumpadEnter", PcKey::kpEnter},
    Name{"Numpad7", PcKey::kp7},
    Name{"Numpad8", PcKey::kp8},
    Name{"Numpad9", PcKey::kp9},
    Name{"Numpad4", PcKey::kp4},
    Name{"Numpad5", PcKey::kp5},
    Name{"Clear", PcKey::kp5},  // the keypad's 5 without Num Lock
    Name{"Numpad6", PcKey::kp6},
    Name{"Numpad1", PcKey::kp1},
    Name{"Numpad2", PcKey::kp2},
    Name{"Numpad3", PcKey::kp3},
    Name{"Numpad0", PcKey::kp0},
    Name{"NumpadDecimal", PcKey::kpPoint},
};

PcKey named(std::string_view name) {
  for (const Name& entry : kNames) {
    if (entry.name == name) {
      return entry.key;
    }
  }
  return PcKey::none;
}

// The physical key of a KeyboardEvent.code: "KeyQ" is the key the US layout prints Q on.
PcKey place(std::string_view code) {
  if (code.size() == 4 && code.substr(0, 3) == "Key") {
    return PcKeyboard::keyTyping(static_cast<char32_t>(code[3]));
  }
  if (code.size() == 6 && code.substr(0, 5) == "Digit") {
    return PcKeyboard::keyTyping(static_cast<char32_t>(code[5]));
  }
  return named(code);
}

PcKey pcKeyOf(const KeyEvent& event, std::optional<char32_t> character) {
  // The keypad by its place, whatever Num Lock makes of its keys.
  if (event.code.substr(0, 6) == "Numpad") {
    return named(event.code);
  }
  if (!character) {
    if (const PcKey key = named(event.key); key != PcKey::none) {
      return key;
    }
  }
  return PcKeyboard::keyOf(place(event.code), character.value_or(0));
}

}  // namespace

KeyDown keyDownOf(const PcKeys& keys) {
  KeyDown down;
  down.handled = keys.taken;
  if (!keys.keys.empty()) {
    down.key = keys.keys.front();
  }
  return down;
}

KeyDown KeyMapper::keyDown(const KeyEvent& event) {
  if (event.key == "Alt") {
    keyboard_.reset();
    return {};
  }
  const std::optional<PcPress> pressed = press(event);
  if (!pressed) {
    return {};
  }
  return keyDownOf(keyboard_.press(*pressed));
}

std::optional<PcPress> KeyMapper::press(const KeyEvent& event) {
  if (event.meta) {
    return std::nullopt;  // the system's shortcuts
  }
  // A key is either one character or the name of a key without one.
  const std::optional<char32_t> character = PcKeyboard::onlyCharacter(event.key);
  PcPress press{pcKeyOf(event, character), {event.shift, event.ctrl, event.alt}, character ? event.key : ""};
  // AltGr types the character it gives. Some systems report it as Ctrl and Alt together: with a
  // character other than a plain letter or digit, that is what it was.
  if (event.alt_graph || (event.ctrl && event.alt && character && !PcKeyboard::isLetterOrDigit(*character))) {
    press.modifiers.ctrl = press.modifiers.alt = false;
  }
  return press;
}

std::optional<Key> KeyMapper::keyUp(const KeyEvent& event) {
  if (event.key != "Alt") {
    return std::nullopt;
  }
  return keyboard_.altReleased();
}

}  // namespace vellora::web
