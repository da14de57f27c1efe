/*
 * Feeds made-up SDL key and text events through the window's KeyMapper and compares the keys that
 * come out with those of a PcKeyboard driven directly. map() plays the window's part: it pairs a
 * key event with the text right after it and gathers the keys and the fullscreen switch.
 * checkPresses() takes single presses and also looks at the press the mapper made of them;
 * checkFlows() takes whole sequences, whose expected keys replay() works out from a list of
 * actions. A code typed with Alt spans several events, so a case runs on one mapper and one
 * keyboard from start to end.
 */
#include "window/key_mapper.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "support/key_print.h"

// What the PC keyboard makes of a press is its own table's business: these tests check which press
// each of SDL's events is, and what the window hands the keyboard, by comparing the keys the window
// gets with the keys a PC keyboard gives for the presses expected.
namespace vellora::window {
namespace {

// One event of a press as SDL delivers it.
struct Event {
  // down and up use key, text uses the text field, and repeat is read for down alone.
  enum class Kind { down, up, text } kind = Kind::down;
  SDL_Keysym key{};
  std::string text;
  bool repeat = false;
};

// SDL marks a keycode without a character by one bit and keeps the scan code in the rest:
// down(SDLK_F1) gets SDL_SCANCODE_F1. down('a') and down(SDLK_RETURN), whose keycode is the
// carriage return character, get SDL_SCANCODE_UNKNOWN and have to be recognised by keycode.
Event down(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  Event event;
  event.key.sym = sym;
  // Keys without a character have their scan code in their keycode; the mapper needs no other.
  event.key.scancode = (sym & SDLK_SCANCODE_MASK) != 0 ? static_cast<SDL_Scancode>(sym & ~SDLK_SCANCODE_MASK)
                                                       : SDL_SCANCODE_UNKNOWN;
  event.key.mod = mod;
  return event;
}
// Built from down() so that a release names the same keycode and scan code as its press.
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
// Takes a finished event, so it can wrap a press with modifiers, as in held(down(SDLK_KP_6,
// kAlt)).
Event held(Event event) {
  event.repeat = true;
  return event;
}
// A key at a place other than the one SDL names it by.
Event at(SDL_Keycode sym, SDL_Scancode place, Uint16 mod = KMOD_NONE) {
  Event event = down(sym, mod);
  // Replaces the scan code down() derived, so that name and place can disagree: at('a',
  // SDL_SCANCODE_Q) is the letter a on the key that is Q on a US keyboard.
  event.key.scancode = place;
  return event;
}

// The keys the game receives for a sequence of events, and whether Alt+Enter was seen.
struct Result {
  std::vector<Key> keys;
  // Stays true once an event has asked for the switch, whatever follows.
  bool fullscreen = false;
};

// As the window hands them over: a key event with the text event that follows it.
Result map(const std::vector<Event>& events) {
  // Kept for the whole sequence, since a code typed with Alt builds up over several events; a new
  // one per call keeps the cases apart.
  KeyMapper mapper;
  Result result;
  for (auto event = events.begin(); event != events.end(); ++event) {
    switch (event->kind) {
      case Event::Kind::down: {
        // May be the end of the list, so it is compared with the end before it is read.
        const auto next = event + 1;
        // The pairing goes by position alone: a text right after the press of Shift is handed over
        // as what Shift typed.
        const bool typed = next != events.end() && next->kind == Event::Kind::text;
        const KeyMapper::Mapped mapped = mapper.keyDown(event->key, event->repeat, typed ? next->text : "");
        result.keys.insert(result.keys.end(), mapped.keys.begin(), mapped.keys.end());
        result.fullscreen = result.fullscreen || mapped.toggle_fullscreen;
        // Steps over the text that went with the press; otherwise the loop would come to it next
        // and map it a second time.
        event += typed ? 1 : 0;
        break;
      }
      case Event::Kind::up:
        // A release can yield a key too: letting Alt go ends a code typed on the keypad.
        if (const auto key = mapper.keyUp(event->key)) {
          result.keys.push_back(*key);
        }
        break;
      case Event::Kind::text:
        // Reached by a text that does not directly follow a press, such as one that opens the
        // sequence. The call is static, so it depends on nothing typed before.
        for (const Key key : KeyMapper::text(event->text)) {
          result.keys.push_back(key);
        }
        break;
    }
  }
  return result;
}

// Left-hand bits serve as the usual held modifiers; SDL has separate bits for the right-hand keys,
// which get cases of their own.
constexpr Uint16 kCtrl = KMOD_LCTRL;
constexpr Uint16 kAlt = KMOD_LALT;
constexpr Uint16 kShift = KMOD_LSHIFT;
// The expected presses carry no sign of this one: keypad 1 with Num Lock is {PcKey::kp1, {}, "1"}.
constexpr Uint16 kNum = KMOD_NUM;

constexpr PcModifiers kPcShift{.shift = true};
constexpr PcModifiers kPcCtrl{.ctrl = true};
constexpr PcModifiers kPcAlt{.alt = true};

// One key event, perhaps with its text, and the press it is.
struct PressCase {
  const char* what;
  // A key event, alone or followed by its text; checkPresses() stops at a list of another shape.
  std::vector<Event> events;
  PcPress press;
};

// Checks two stages: press() has to name the expected press, and a run through map() has to give
// the keys a PC keyboard gives for it. The fullscreen flag must stay false, so Alt with the main
// Enter key cannot be a case here.
void checkPresses(const std::vector<PressCase>& cases) {
  for (const PressCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A failed ASSERT leaves this function, so the remaining cases are skipped; front() and
    // events[1] below rely on the check.
    ASSERT_TRUE(c.events.size() == 1 || (c.events.size() == 2 && c.events[1].kind == Event::Kind::text));
    const Event& event = c.events.front();
    const std::string typed = c.events.size() == 2 ? c.events[1].text : "";
    EXPECT_EQ(KeyMapper::press(event.key, event.repeat, typed), c.press);
    // New for each case, so that nothing pressed in one carries over into the next.
    PcKeyboard keyboard;
    const Result result = map(c.events);
    EXPECT_EQ(result.keys, keyboard.press(c.press).keys);
    EXPECT_FALSE(result.fullscreen);
  }
}

// Key and text are independent: é on a key without a name gives PcKey::none but keeps its text,
// while Shift alone gives PcKey::none with a modifier and no text. The trailing true in the held
// key's press is its repeat flag.
TEST(WindowKeyMapper, CharactersComeWithTheTextOfTheirPress) {
  checkPresses({
      {"a letter", {down('a'), text("a")}, {PcKey::a, {}, "a"}},
      {"Shift with a letter", {down('a', kShift), text("A")}, {PcKey::a, kPcShift, "A"}},
      {"a character of the layout on a key SDL has no name for",
       {down(SDLK_UNKNOWN), text("é")},
       {PcKey::none, {}, "é"}},
      {"a held key", {held(down('7')), text("7")}, {PcKey::d7, {}, "7", true}},
      {"a digit", {down('7'), text("7")}, {PcKey::d7, {}, "7"}},
      {"Shift alone", {down(SDLK_LSHIFT, kShift)}, {PcKey::none, kPcShift}},
      {"Ctrl alone", {down(SDLK_RCTRL, kCtrl)}, {PcKey::none, kPcCtrl}},
      {"Caps Lock", {down(SDLK_CAPSLOCK)}, {PcKey::none}},
  });
}

// Text that arrives with Ctrl or Alt is passed on in the press, not dropped: Ctrl+2 with its text
// is {PcKey::d2, kPcCtrl, "2"}, and Ctrl+C without one is {PcKey::c, kPcCtrl}. What such a press
// types is left to PcKeyboard.
TEST(WindowKeyMapper, CtrlAndAltAreThePressesModifiers) {
  checkPresses({
      {"Ctrl+A", {down('a', kCtrl), text("a")}, {PcKey::a, kPcCtrl, "a"}},
      {"Ctrl+Shift+Z", {down('z', kCtrl | kShift)}, {PcKey::z, {.shift = true, .ctrl = true}}},
      {"Ctrl+C", {down('c', kCtrl)}, {PcKey::c, kPcCtrl}},
      {"Ctrl+2", {down('2', kCtrl), text("2")}, {PcKey::d2, kPcCtrl, "2"}},
      {"Ctrl+1", {down('1', kCtrl), text("1")}, {PcKey::d1, kPcCtrl, "1"}},
      {"Ctrl+minus", {down('-', kCtrl), text("-")}, {PcKey::minus, kPcCtrl, "-"}},
      {"Ctrl+[", {down('[', kCtrl)}, {PcKey::bracketLeft, kPcCtrl}},
      {"Ctrl+backslash", {down('\\', kCtrl)}, {PcKey::backslash, kPcCtrl}},
      {"Ctrl+]", {down(']', kCtrl)}, {PcKey::bracketRight, kPcCtrl}},
      {"Ctrl+;", {down(';', kCtrl), text(";")}, {PcKey::semicolon, kPcCtrl, ";"}},
      {"Ctrl+Space", {down(' ', kCtrl), text(" ")}, {PcKey::space, kPcCtrl, " "}},
      {"Alt+A", {down('a', kAlt), text("a")}, {PcKey::a, kPcAlt, "a"}},
      {"Alt+7", {down('7', kAlt), text("7")}, {PcKey::d7, kPcAlt, "7"}},
      {"Alt with =", {down('=', kAlt), text("=")}, {PcKey::equal, kPcAlt, "="}},
      {"Ctrl+Alt+A", {down('a', kCtrl | kAlt), text("a")}, {PcKey::a, {.ctrl = true, .alt = true}, "a"}},
      {"the right-hand modifiers",
       {down('a', KMOD_RCTRL | KMOD_RSHIFT)},
       {PcKey::a, {.shift = true, .ctrl = true}}},
  });
}

// The Enter cases mark the limits of the fullscreen switch: Ctrl+Alt+Enter and Alt with the
// keypad's Enter stay ordinary presses. A key the PC keyboard lacks, such as F13, still makes a
// press, with PcKey::none.
TEST(WindowKeyMapper, KeysWithoutACharacterByTheirNames) {
  checkPresses({
      {"Enter", {down(SDLK_RETURN)}, {PcKey::enter}},
      {"Ctrl+Enter", {down(SDLK_RETURN, kCtrl)}, {PcKey::enter, kPcCtrl}},
      {"Ctrl+Alt+Enter is a press",
       {down(SDLK_RETURN, kCtrl | kAlt)},
       {PcKey::enter, {.ctrl = true, .alt = true}}},
      {"keypad Enter", {down(SDLK_KP_ENTER)}, {PcKey::kpEnter}},
      {"Alt with keypad Enter is a press", {down(SDLK_KP_ENTER, kAlt)}, {PcKey::kpEnter, kPcAlt}},
      {"Backspace", {down(SDLK_BACKSPACE)}, {PcKey::backspace}},
      {"Tab", {down(SDLK_TAB)}, {PcKey::tab}},
      {"Shift+Tab", {down(SDLK_TAB, kShift)}, {PcKey::tab, kPcShift}},
      {"Esc", {down(SDLK_ESCAPE)}, {PcKey::esc}},
      {"Del", {down(SDLK_DELETE)}, {PcKey::del}},
      {"Ins", {down(SDLK_INSERT)}, {PcKey::insert}},
      {"Home", {down(SDLK_HOME)}, {PcKey::home}},
      {"End", {down(SDLK_END)}, {PcKey::end}},
      {"Left", {down(SDLK_LEFT)}, {PcKey::left}},
      {"Right", {down(SDLK_RIGHT)}, {PcKey::right}},
      {"Up", {down(SDLK_UP)}, {PcKey::up}},
      {"Down", {down(SDLK_DOWN)}, {PcKey::down}},
      {"PgUp", {down(SDLK_PAGEUP)}, {PcKey::pageUp}},
      {"PgDn", {down(SDLK_PAGEDOWN)}, {PcKey::pageDown}},
      {"Ctrl+Left", {down(SDLK_LEFT, kCtrl)}, {PcKey::left, kPcCtrl}},
      {"Alt+Home", {down(SDLK_HOME, kAlt)}, {PcKey::home, kPcAlt}},
      {"Ctrl+Break", {down(SDLK_PAUSE, kCtrl)}, {PcKey::pause, kPcCtrl}},
      {"Print Screen is no PC key", {down(SDLK_PRINTSCREEN)}, {PcKey::none}},
      {"F1", {down(SDLK_F1)}, {PcKey::f1}},
      {"F12", {down(SDLK_F12)}, {PcKey::f12}},
      {"Shift+F1", {down(SDLK_F1, kShift)}, {PcKey::f1, kPcShift}},
      {"Alt+F10", {down(SDLK_F10, kAlt)}, {PcKey::f10, kPcAlt}},
      {"F13 is no PC key", {down(SDLK_F13)}, {PcKey::none}},
  });
}

// A keypad key stays the same key whether or not it typed something: SDLK_KP_1 is PcKey::kp1 with
// the text "1" or with none. Num Lock's bit decides nothing here: the second case has text without
// the bit, and the one with Shift and Num Lock has the bit without text.
TEST(WindowKeyMapper, TheKeypadByItsPlaceWithTheTextItTyped) {
  checkPresses({
      {"a digit", {down(SDLK_KP_1, kNum), text("1")}, {PcKey::kp1, {}, "1"}},
      {"a digit whatever SDL thinks of Num Lock", {down(SDLK_KP_2), text("2")}, {PcKey::kp2, {}, "2"}},
      {"the point of a layout with a decimal comma",
       {down(SDLK_KP_PERIOD), text(",")},
       {PcKey::kpPoint, {}, ","}},
      {"with Shift", {down(SDLK_KP_1, kShift), text("1")}, {PcKey::kp1, kPcShift, "1"}},
      {"7 without text", {down(SDLK_KP_7)}, {PcKey::kp7}},
      {"8", {down(SDLK_KP_8)}, {PcKey::kp8}},
      {"9", {down(SDLK_KP_9)}, {PcKey::kp9}},
      {"4", {down(SDLK_KP_4)}, {PcKey::kp4}},
      {"5", {down(SDLK_KP_5)}, {PcKey::kp5}},
      {"6", {down(SDLK_KP_6)}, {PcKey::kp6}},
      {"1", {down(SDLK_KP_1)}, {PcKey::kp1}},
      {"2", {down(SDLK_KP_2)}, {PcKey::kp2}},
      {"3", {down(SDLK_KP_3)}, {PcKey::kp3}},
      {"0", {down(SDLK_KP_0)}, {PcKey::kp0}},
      {"the point", {down(SDLK_KP_PERIOD)}, {PcKey::kpPoint}},
      {"Shift and Num Lock without text", {down(SDLK_KP_4, kNum | kShift)}, {PcKey::kp4, kPcShift}},
      {"Ctrl", {down(SDLK_KP_7, kCtrl | kNum), text("7")}, {PcKey::kp7, kPcCtrl, "7"}},
      {"/", {down(SDLK_KP_DIVIDE), text("/")}, {PcKey::kpDivide, {}, "/"}},
      {"*", {down(SDLK_KP_MULTIPLY), text("*")}, {PcKey::kpMultiply, {}, "*"}},
      {"-", {down(SDLK_KP_MINUS), text("-")}, {PcKey::kpMinus, {}, "-"}},
      {"+ with Ctrl", {down(SDLK_KP_PLUS, kCtrl), text("+")}, {PcKey::kpPlus, kPcCtrl, "+"}},
  });
}

// Which PC key a press was: the layout names the keys without characters and the letters; other
// keys go by their place.
TEST(WindowKeyMapper, KeysByTheLayoutsNamesAndLettersAndOtherwiseByPlace) {
  // Letters a to z go by name, so an a on the Q key is PcKey::a. 0x441 is a Cyrillic letter,
  // outside a to z, so its scan code makes it PcKey::c; 0xE9 is é, and on the 2 key it becomes
  // PcKey::d2. Escape and Home go by name even where the place belongs to another key.
  checkPresses({
      {"Escape where Caps Lock is", {at(SDLK_ESCAPE, SDL_SCANCODE_CAPSLOCK)}, {PcKey::esc}},
      {"Home where a letter is", {at(SDLK_HOME, SDL_SCANCODE_H)}, {PcKey::home}},
      {"the layout's letter", {at('a', SDL_SCANCODE_Q, kCtrl), text("a")}, {PcKey::a, kPcCtrl, "a"}},
      {"a letter of another script by its place", {at(0x441, SDL_SCANCODE_C, kCtrl)}, {PcKey::c, kPcCtrl}},
      {"a sign by its place", {at('+', SDL_SCANCODE_RIGHTBRACKET, kCtrl)}, {PcKey::bracketRight, kPcCtrl}},
      {"a digit key of another layout", {at(0xE9, SDL_SCANCODE_2, kAlt)}, {PcKey::d2, kPcAlt}},
  });
}

// What the window hands the PC keyboard over a sequence of events.
struct Reset {};    // Alt pressed anew: a code being typed is dropped
struct Release {};  // Alt let go: the code typed, if any
struct Typed {      // text that came without a key event
  std::string utf8;
};
using Action = std::variant<PcPress, Reset, Release, Typed>;

// Works out the expected keys. One PcKeyboard lives through the whole list, so a Reset or a
// Release acts on the digits pressed before it.
std::vector<Key> replay(const std::vector<Action>& actions) {
  PcKeyboard keyboard;
  std::vector<Key> keys;
  for (const Action& action : actions) {
    if (const PcPress* press = std::get_if<PcPress>(&action)) {
      const std::vector<Key> got = keyboard.press(*press).keys;
      keys.insert(keys.end(), got.begin(), got.end());
    } else if (std::holds_alternative<Reset>(action)) {
      keyboard.reset();
    } else if (std::holds_alternative<Release>(action)) {
      if (const std::optional<Key> key = keyboard.altReleased()) {
        keys.push_back(*key);
      }
    } else {
      // A static call, so this text does not go through the state of the keyboard above.
      const std::vector<Key> got = PcKeyboard::typed(std::get<Typed>(action).utf8);
      keys.insert(keys.end(), got.begin(), got.end());
    }
  }
  return keys;
}

struct FlowCase {
  const char* what;
  std::vector<Event> events;
  std::vector<Action> actions;
};

// The flag applies to all cases of a call, so flows that switch fullscreen need a call of their
// own.
void checkFlows(const std::vector<FlowCase>& cases, bool fullscreen = false) {
  for (const FlowCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Result result = map(c.events);
    EXPECT_EQ(result.keys, replay(c.actions));
    EXPECT_EQ(result.fullscreen, fullscreen);
  }
}

// A text belongs to the press just before it, even a modifier's: in the third case the 6 goes with
// Shift, not with the keypad key pressed earlier. The release in the second case adds no action,
// and in the last case the Ctrl of the first press does not linger.
TEST(WindowKeyMapper, TextWithoutAKeyAndTextAfterItsKey) {
  checkFlows({
      {"a character with no key at all", {text("é")}, {Typed{"é"}}},
      {"a character with no key after a combination",
       {down('a', kCtrl), up('a', kCtrl), down(SDLK_LSHIFT, kShift), text("É")},
       {PcPress{PcKey::a, kPcCtrl}, PcPress{PcKey::none, kPcShift, "É"}}},
      {"a text that comes later belongs to the press it follows",
       {down(SDLK_KP_6), down(SDLK_LSHIFT, kShift), text("6")},
       {PcPress{PcKey::kp6}, PcPress{PcKey::none, kPcShift, "6"}}},
      {"the next plain key types again",
       {down('-', kCtrl), text("-"), down('-'), text("-")},
       {PcPress{PcKey::minus, kPcCtrl, "-"}, PcPress{PcKey::minus, {}, "-"}}},
  });
}

TEST(WindowKeyMapper, AltPressedAnewAndLetGoFrameACodeOnTheKeypad) {
  // The x is the text altCode() sends after a digit, so the expected press has to carry it too.
  const auto digit = [](PcKey key) { return PcPress{key, kPcAlt, "x"}; };
  // Types 6 and then 5 with Alt held. lock adds Num Lock's bit to the digit events, and both
  // variants are expected to give the same keys. The final release of Alt comes without modifiers,
  // as its bit is clear by then.
  const auto altCode = [](Uint16 lock) {
    return std::vector<Event>{down(SDLK_LALT, kAlt),
                              down(SDLK_KP_6, kAlt | lock),
                              text("x"),
                              up(SDLK_KP_6, kAlt | lock),
                              down(SDLK_KP_5, kAlt | lock),
                              text("x"),
                              up(SDLK_KP_5, kAlt | lock),
                              up(SDLK_LALT)};
  };
  // Pressing Alt becomes a Reset and letting it go a Release, neither of them a press; the
  // releases of the digits leave no action.
  const std::vector<Action> code = {Reset{}, digit(PcKey::kp6), digit(PcKey::kp5), Release{}};
  // Shift and Num Lock within a code are passed on as presses with PcKey::none. A repeated digit
  // is passed on with its repeat flag, but a repeated Alt adds nothing, because a second Reset
  // would drop the 6 already typed. Letting x go while Alt is down is not a Release.
  checkFlows({
      {"digits", altCode(kNum), code},
      {"without Num Lock", altCode(KMOD_NONE), code},
      {"Alt alone", {down(SDLK_LALT, kAlt), up(SDLK_LALT)}, {Reset{}, Release{}}},
      {"the right Alt", {down(SDLK_RALT, KMOD_RALT), up(SDLK_RALT)}, {Reset{}, Release{}}},
      {"Num Lock and Shift in between",
       {down(SDLK_LALT, kAlt), down(SDLK_NUMLOCKCLEAR, kAlt), down(SDLK_KP_6, kAlt | kNum),
        down(SDLK_LSHIFT, kAlt), down(SDLK_KP_5, kAlt | kShift), up(SDLK_LALT)},
       {Reset{}, PcPress{PcKey::none, kPcAlt}, PcPress{PcKey::kp6, kPcAlt}, PcPress{PcKey::none, kPcAlt},
        PcPress{PcKey::kp5, {.shift = true, .alt = true}}, Release{}}},
      {"a held digit",
       {down(SDLK_LALT, kAlt), down(SDLK_KP_6, kAlt), held(down(SDLK_KP_6, kAlt)), down(SDLK_KP_5, kAlt),
        up(SDLK_LALT)},
       {Reset{}, PcPress{PcKey::kp6, kPcAlt}, PcPress{PcKey::kp6, kPcAlt, "", true},
        PcPress{PcKey::kp5, kPcAlt}, Release{}}},
      {"a held Alt goes on with its code",
       {down(SDLK_LALT, kAlt), down(SDLK_KP_6, kAlt), held(down(SDLK_LALT, kAlt)), down(SDLK_KP_5, kAlt),
        up(SDLK_LALT)},
       {Reset{}, PcPress{PcKey::kp6, kPcAlt}, PcPress{PcKey::kp5, kPcAlt}, Release{}}},
      {"another key in between",
       {down(SDLK_LALT, kAlt), down(SDLK_KP_6, kAlt), down('x', kAlt), down(SDLK_KP_6, kAlt),
        down(SDLK_KP_6, kAlt), up(SDLK_LALT)},
       {Reset{}, PcPress{PcKey::kp6, kPcAlt}, PcPress{PcKey::x, kPcAlt}, PcPress{PcKey::kp6, kPcAlt},
        PcPress{PcKey::kp6, kPcAlt}, Release{}}},
      {"releasing another key", {down('x', kAlt), up('x', kAlt)}, {PcPress{PcKey::x, kPcAlt}}},
  });
}

// Alt+Enter sets the flag and puts a Reset where a press of Enter would be, so the game gets no
// Enter. The 6 typed before it is dropped, and just the 5 is left when Alt is let go.
TEST(WindowKeyMapper, AltEnterSwitchesFullscreenAndEndsACode) {
  for (const SDL_Keycode alt : {SDLK_LALT, SDLK_RALT}) {
    SCOPED_TRACE(alt == SDLK_LALT ? "left Alt" : "right Alt");
    // SDL gives the two Alt keys different bits, so the modifier has to match the key pressed.
    const Uint16 mod = alt == SDLK_LALT ? KMOD_LALT : KMOD_RALT;
    checkFlows({{"Alt+Enter",
                 {down(alt, mod), down(SDLK_KP_6, mod), down(SDLK_RETURN, mod), up(SDLK_RETURN, mod),
                  down(SDLK_KP_5, mod), up(alt)},
                 {Reset{}, PcPress{PcKey::kp6, kPcAlt}, Reset{}, PcPress{PcKey::kp5, kPcAlt}, Release{}}}},
               true);
  }
}

}  // namespace
}  // namespace vellora::window
