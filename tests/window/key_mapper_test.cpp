#include "window/key_mapper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/key_print.h"

namespace vellora::window {
namespace {

// One event of a press as SDL delivers it.
struct Event {
  enum class Kind { down, up, text } kind = Kind::down;
  SDL_Keysym key{};
  std::string text;
  bool repeat = false;
};

Event down(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  Event event;
  event.key.sym = sym;
  // Keys without a character have their scan code in their keycode; the decoder needs no other.
  event.key.scancode = (sym & SDLK_SCANCODE_MASK) != 0 ? static_cast<SDL_Scancode>(sym & ~SDLK_SCANCODE_MASK)
                                                       : SDL_SCANCODE_UNKNOWN;
  event.key.mod = mod;
  return event;
}
Event up(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  Event event = down(sym, mod);
  event.kind = Event::Kind::up;
  return event;
}
Event text(std::string utf8) {
  Event event;
  event.kind = Event::Kind::text;
  event.text = std::move(utf8);
  return event;
}
Event held(Event event) {
  event.repeat = true;
  return event;
}

// The keys the game receives for a sequence of events, and whether Alt+Enter was seen.
struct Result {
  std::vector<Key> keys;
  bool fullscreen = false;
};

// As the window hands them over: a key event with the text event that follows it.
Result decode(const std::vector<Event>& events) {
  KeyMapper decoder;
  Result result;
  for (auto event = events.begin(); event != events.end(); ++event) {
    switch (event->kind) {
      case Event::Kind::down: {
        const auto next = event + 1;
        const bool typed = next != events.end() && next->kind == Event::Kind::text;
        const KeyMapper::Mapped decoded = decoder.keyDown(event->key, event->repeat, typed ? next->text : "");
        result.keys.insert(result.keys.end(), decoded.keys.begin(), decoded.keys.end());
        result.fullscreen = result.fullscreen || decoded.toggle_fullscreen;
        event += typed ? 1 : 0;
        break;
      }
      case Event::Kind::up:
        if (const auto key = decoder.keyUp(event->key)) {
          result.keys.push_back(*key);
        }
        break;
      case Event::Kind::text:
        for (const Key key : KeyMapper::text(event->text)) {
          result.keys.push_back(key);
        }
        break;
    }
  }
  return result;
}

struct Case {
  const char* what;
  std::vector<Event> events;
  std::vector<Key> keys;
};

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result result = decode(c.events);
    EXPECT_EQ(result.keys, c.keys);
    EXPECT_FALSE(result.fullscreen);
  }
}

constexpr Uint16 kCtrl = KMOD_LCTRL;
constexpr Uint16 kAlt = KMOD_LALT;
constexpr Uint16 kShift = KMOD_LSHIFT;
constexpr Uint16 kNum = KMOD_NUM;

TEST(KeyMapper, CharactersComeFromTheTextInCodePage437) {
  check({
      {"a letter", {down('a'), text("a")}, {Key::chr('a')}},
      {"Shift with a letter", {down(SDLK_LSHIFT, kShift), down('a', kShift), text("A")}, {Key::chr('A')}},
      {"a character of the layout", {down(SDLK_UNKNOWN), text("é")}, {Key::chr(0x82)}},
      {"a character with no key at all", {text("é")}, {Key::chr(0x82)}},
      {"a character with no key after a combination",
       {down('a', kCtrl), up('a', kCtrl), down(SDLK_LSHIFT, kShift), text("É")},
       {Key::chr(1), Key::chr(0x90)}},
      {"a character with no code", {down(SDLK_UNKNOWN), text("€")}, {Key::of(KeyKind::unknown)}},
      {"a glyph below 32", {down(SDLK_UNKNOWN), text("☺")}, {Key::chr(1)}},
      {"a composed text of two", {down('e'), text("ab")}, {Key::chr('a'), Key::chr('b')}},
      {"broken UTF-8", {down('a'), text("\xC3")}, {Key::of(KeyKind::unknown)}},
      {"a held key repeats",
       {down('7'), text("7"), held(down('7')), text("7")},
       {Key::chr('7'), Key::chr('7')}},
      {"modifiers alone are no keys",
       {down(SDLK_LSHIFT, kShift), down(SDLK_RCTRL, kCtrl), down(SDLK_CAPSLOCK)},
       {}},
  });
}

TEST(KeyMapper, CtrlAndAltCombinationsTypeNoTextOfTheirOwn) {
  check({
      {"Ctrl+A", {down('a', kCtrl), text("a")}, {Key::chr(1)}},
      {"Ctrl+Shift+Z", {down('z', kCtrl | kShift)}, {Key::chr(26)}},
      {"Ctrl+C, the break", {down('c', kCtrl)}, {Key::chr(3)}},
      {"Ctrl+2", {down('2', kCtrl), text("2")}, {Key::chr(0)}},
      {"Ctrl+6", {down('6', kCtrl)}, {Key::chr(30)}},
      {"Ctrl+minus", {down('-', kCtrl), text("-")}, {Key::chr(31)}},
      {"Ctrl+[", {down('[', kCtrl)}, {Key::chr(27)}},
      {"Ctrl+backslash", {down('\\', kCtrl)}, {Key::chr(28)}},
      {"Ctrl+]", {down(']', kCtrl)}, {Key::chr(29)}},
      {"Ctrl+Space", {down(' ', kCtrl), text(" ")}, {Key::chr(' ')}},
      {"Ctrl with a digit a PC gives nothing for", {down('1', kCtrl), text("1")}, {}},
      {"Ctrl with punctuation a PC gives nothing for", {down(';', kCtrl), text(";")}, {}},
      {"Alt+A", {down('a', kAlt), text("a")}, {Key::of(KeyKind::alt, 'a')}},
      {"Alt+7", {down('7', kAlt), text("7")}, {Key::of(KeyKind::alt, '7')}},
      {"Alt with punctuation", {down('=', kAlt), text("=")}, {Key::of(KeyKind::unknown)}},
      {"Ctrl+Alt+A is Alt+A", {down('a', kCtrl | kAlt), text("a")}, {Key::of(KeyKind::alt, 'a')}},
      {"the next plain key types again",
       {down('-', kCtrl), text("-"), down('-'), text("-")},
       {Key::chr(31), Key::chr('-')}},
  });
}

TEST(KeyMapper, EditingKeysAndTheirCtrlForms) {
  check({
      {"Enter", {down(SDLK_RETURN)}, {Key::chr(13)}},
      {"Ctrl+Enter", {down(SDLK_RETURN, kCtrl)}, {Key::chr(10)}},
      {"keypad Enter", {down(SDLK_KP_ENTER)}, {Key::of(KeyKind::enter)}},
      {"Ctrl with keypad Enter", {down(SDLK_KP_ENTER, kCtrl)}, {Key::chr(10)}},
      {"Backspace", {down(SDLK_BACKSPACE)}, {Key::of(KeyKind::backspace)}},
      {"Ctrl+Backspace", {down(SDLK_BACKSPACE, kCtrl)}, {Key::chr(127)}},
      {"Tab", {down(SDLK_TAB)}, {Key::chr(9)}},
      {"Shift+Tab", {down(SDLK_TAB, kShift)}, {Key::of(KeyKind::shiftTab)}},
      {"Esc", {down(SDLK_ESCAPE)}, {Key::chr(27)}},
      {"Del", {down(SDLK_DELETE)}, {Key::of(KeyKind::del)}},
      {"Ins", {down(SDLK_INSERT)}, {Key::of(KeyKind::insert)}},
      {"Home and End", {down(SDLK_HOME), down(SDLK_END)}, {Key::of(KeyKind::home), Key::of(KeyKind::end)}},
      {"Left and Right",
       {down(SDLK_LEFT), down(SDLK_RIGHT)},
       {Key::of(KeyKind::left), Key::of(KeyKind::right)}},
      {"Up, Down, PgUp, PgDn",
       {down(SDLK_UP), down(SDLK_DOWN), down(SDLK_PAGEUP), down(SDLK_PAGEDOWN)},
       {Key::of(KeyKind::up), Key::of(KeyKind::down), Key::of(KeyKind::pageUp), Key::of(KeyKind::pageDown)}},
      {"Ctrl+Left and Ctrl+Right",
       {down(SDLK_LEFT, kCtrl), down(SDLK_RIGHT, kCtrl)},
       {Key::of(KeyKind::ctrlLeft), Key::of(KeyKind::ctrlRight)}},
      {"Ctrl+Home, Ctrl+End",
       {down(SDLK_HOME, kCtrl), down(SDLK_END, kCtrl)},
       {Key::of(KeyKind::ctrlHome), Key::of(KeyKind::ctrlEnd)}},
      {"Ctrl+PgUp, Ctrl+PgDn",
       {down(SDLK_PAGEUP, kCtrl), down(SDLK_PAGEDOWN, kCtrl)},
       {Key::of(KeyKind::ctrlPageUp), Key::of(KeyKind::ctrlPageDown)}},
      {"Shift leaves a cursor key as it is", {down(SDLK_LEFT, kShift)}, {Key::of(KeyKind::left)}},
      {"Ctrl+Up has no form of its own", {down(SDLK_UP, kCtrl)}, {Key::of(KeyKind::unknown)}},
      {"Alt with an editing key", {down(SDLK_HOME, kAlt)}, {Key::of(KeyKind::unknown)}},
      {"Ctrl+Break", {down(SDLK_PAUSE, kCtrl)}, {Key::chr(3)}},
      {"Pause alone", {down(SDLK_PAUSE)}, {}},
      {"Print Screen", {down(SDLK_PRINTSCREEN)}, {}},
  });
}

TEST(KeyMapper, FunctionKeysWithAndWithoutModifiers) {
  check({
      {"F1", {down(SDLK_F1)}, {Key::of(KeyKind::function, 1)}},
      {"F12", {down(SDLK_F12)}, {Key::of(KeyKind::function, 12)}},
      {"Shift+F1", {down(SDLK_F1, kShift)}, {Key::of(KeyKind::modifiedFunction, 1)}},
      {"Ctrl+F5", {down(SDLK_F5, kCtrl)}, {Key::of(KeyKind::modifiedFunction, 5)}},
      {"Alt+F10", {down(SDLK_F10, kAlt)}, {Key::of(KeyKind::modifiedFunction, 10)}},
      {"F13 is no PC key", {down(SDLK_F13)}, {}},
  });
}

TEST(KeyMapper, TheKeypadTypesTheTextOfItsPressAndIsACursorKeyWithout) {
  check({
      {"a digit", {down(SDLK_KP_1, kNum), text("1")}, {Key::chr('1')}},
      {"a digit whatever SDL thinks of Num Lock", {down(SDLK_KP_2), text("2")}, {Key::chr('2')}},
      {"the point", {down(SDLK_KP_PERIOD, kNum), text(".")}, {Key::chr('.')}},
      {"the point of a layout with a decimal comma", {down(SDLK_KP_PERIOD), text(",")}, {Key::chr(',')}},
      {"with Shift", {down(SDLK_KP_1, kShift), text("1")}, {Key::chr('1')}},
      {"the cursor keys without text",
       {down(SDLK_KP_7), down(SDLK_KP_1), down(SDLK_KP_4), down(SDLK_KP_6), down(SDLK_KP_8), down(SDLK_KP_2),
        down(SDLK_KP_9), down(SDLK_KP_3), down(SDLK_KP_0), down(SDLK_KP_PERIOD)},
       {Key::of(KeyKind::home), Key::of(KeyKind::end), Key::of(KeyKind::left), Key::of(KeyKind::right),
        Key::of(KeyKind::up), Key::of(KeyKind::down), Key::of(KeyKind::pageUp), Key::of(KeyKind::pageDown),
        Key::of(KeyKind::insert), Key::of(KeyKind::del)}},
      {"Shift and Num Lock without text: the cursor key",
       {down(SDLK_KP_4, kNum | kShift)},
       {Key::of(KeyKind::left)}},
      {"a text that comes later is a character of its own",
       {down(SDLK_KP_6), down(SDLK_LSHIFT, kShift), text("6")},
       {Key::of(KeyKind::right), Key::chr('6')}},
      {"the middle key without text", {down(SDLK_KP_5)}, {Key::of(KeyKind::unknown)}},
      {"Ctrl gives the Ctrl forms, whatever the text",
       {down(SDLK_KP_7, kCtrl | kNum), text("7"), down(SDLK_KP_4, kCtrl), down(SDLK_KP_6, kCtrl),
        down(SDLK_KP_1, kCtrl), down(SDLK_KP_9, kCtrl), down(SDLK_KP_3, kCtrl), down(SDLK_KP_8, kCtrl)},
       {Key::of(KeyKind::ctrlHome), Key::of(KeyKind::ctrlLeft), Key::of(KeyKind::ctrlRight),
        Key::of(KeyKind::ctrlEnd), Key::of(KeyKind::ctrlPageUp), Key::of(KeyKind::ctrlPageDown),
        Key::of(KeyKind::unknown)}},
      {"the signs",
       {down(SDLK_KP_DIVIDE), text("/"), down(SDLK_KP_MULTIPLY), text("*"), down(SDLK_KP_MINUS), text("-"),
        down(SDLK_KP_PLUS), text("+")},
       {Key::chr('/'), Key::chr('*'), Key::chr('-'), Key::chr('+')}},
      {"a sign with Ctrl", {down(SDLK_KP_PLUS, kCtrl), text("+")}, {Key::of(KeyKind::unknown)}},
  });
}

// Which PC key a press was: the layout names the keys without characters and the letters; other
// keys go by their place.
TEST(KeyMapper, KeysByTheLayoutsNamesAndLettersAndOtherwiseByPlace) {
  const auto at = [](SDL_Keycode sym, SDL_Scancode place, Uint16 mod) {
    Event event = down(sym, mod);
    event.key.scancode = place;
    return event;
  };
  check({
      {"Escape where Caps Lock is", {at(SDLK_ESCAPE, SDL_SCANCODE_CAPSLOCK, KMOD_NONE)}, {Key::chr(27)}},
      {"Home where a letter is", {at(SDLK_HOME, SDL_SCANCODE_H, KMOD_NONE)}, {Key::of(KeyKind::home)}},
      {"Ctrl with the layout's letter", {at('a', SDL_SCANCODE_Q, kCtrl), text("a")}, {Key::chr(1)}},
      {"Ctrl with a letter of another script", {at(0x441, SDL_SCANCODE_C, kCtrl)}, {Key::chr(3)}},
      {"Ctrl with a sign, by its place", {at('+', SDL_SCANCODE_RIGHTBRACKET, kCtrl)}, {Key::chr(29)}},
      {"Alt with a digit key of another layout",
       {at(0xE9, SDL_SCANCODE_2, kAlt)},
       {Key::of(KeyKind::alt, '2')}},
  });
}

TEST(KeyMapper, AltWithKeypadDigitsTypesTheCodeWhenAltIsReleased) {
  const auto altCode = [](std::vector<SDL_Keycode> digits, Uint16 lock = kNum) {
    std::vector<Event> events = {down(SDLK_LALT, kAlt)};
    for (const SDL_Keycode digit : digits) {
      events.push_back(down(digit, kAlt | lock));
      events.push_back(text("x"));
      events.push_back(up(digit, kAlt | lock));
    }
    events.push_back(up(SDLK_LALT));
    return events;
  };
  check({
      {"65", altCode({SDLK_KP_6, SDLK_KP_5}), {Key::chr('A')}},
      {"without Num Lock", altCode({SDLK_KP_6, SDLK_KP_5}, KMOD_NONE), {Key::chr('A')}},
      {"130", altCode({SDLK_KP_1, SDLK_KP_3, SDLK_KP_0}), {Key::chr(130)}},
      {"321 counts modulo 256", altCode({SDLK_KP_3, SDLK_KP_2, SDLK_KP_1}), {Key::chr(65)}},
      {"0 types nothing", altCode({SDLK_KP_0}), {}},
      {"224 is the cursor keys' prefix", altCode({SDLK_KP_2, SDLK_KP_2, SDLK_KP_4}), {}},
      {"240 likewise", altCode({SDLK_KP_2, SDLK_KP_4, SDLK_KP_0}), {}},
      {"Alt alone", {down(SDLK_LALT, kAlt), up(SDLK_LALT)}, {}},
      {"Num Lock and Shift in between",
       {down(SDLK_LALT, kAlt), down(SDLK_NUMLOCKCLEAR, kAlt), down(SDLK_KP_6, kAlt | kNum),
        down(SDLK_LSHIFT, kAlt), down(SDLK_KP_5, kAlt | kShift), up(SDLK_LALT)},
       {Key::chr('A')}},
      {"a held digit counts once",
       {down(SDLK_LALT, kAlt), down(SDLK_KP_6, kAlt), held(down(SDLK_KP_6, kAlt)), down(SDLK_KP_5, kAlt),
        up(SDLK_LALT)},
       {Key::chr('A')}},
      {"another key in between starts afresh",
       {down(SDLK_LALT, kAlt), down(SDLK_KP_6, kAlt), down('x', kAlt), down(SDLK_KP_6, kAlt),
        down(SDLK_KP_6, kAlt), up(SDLK_LALT)},
       {Key::of(KeyKind::alt, 'x'), Key::chr('B')}},
  });
}

TEST(KeyMapper, AltEnterSwitchesFullscreenAndIsNoKey) {
  for (const SDL_Keycode alt : {SDLK_LALT, SDLK_RALT}) {
    const Uint16 mod = alt == SDLK_LALT ? KMOD_LALT : KMOD_RALT;
    const Result result = decode({down(alt, mod), down(SDLK_RETURN, mod), up(SDLK_RETURN, mod), up(alt)});
    EXPECT_TRUE(result.fullscreen);
    EXPECT_EQ(result.keys, std::vector<Key>{});
  }
  EXPECT_FALSE(decode({down(SDLK_RETURN)}).fullscreen);
  EXPECT_FALSE(decode({down(SDLK_KP_ENTER, kAlt)}).fullscreen);
}

}  // namespace
}  // namespace vellora::window
