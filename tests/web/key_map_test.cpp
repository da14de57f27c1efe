/*
 * Feeds browser key events to a KeyMapper and the PC presses expected of them to a separate
 * PcKeyboard, then compares the key and the handled flag that come out of each side. Single events
 * go through tables read by checkPresses, which also compares the mapped press itself. Codes typed
 * with Alt held need memory between events, so the last test plays whole sequences, with outcome
 * driving the mapper and replay driving the keyboard one step at a time.
 */
#include "web/key_map.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "support/key_print.h"

// What the PC keyboard makes of a press, and whether it takes it from the browser, is its own
// table's business: these tests check which press each of the browser's events is, and what the
// page hands the keyboard, by comparing what the page gets with what a PC keyboard gives for the
// presses expected.
namespace vellora::web {
namespace {

// Builds the label shown when a check fails. PrintToString puts quotes round the key and escapes
// what does not print, so a space or an empty key can still be seen, and a modifier is named when
// it is set.
std::string describe(const KeyEvent& event) {
  return testing::PrintToString(std::string(event.key)) + " code " + std::string(event.code) +
         (event.shift ? " shift" : "") + (event.ctrl ? " ctrl" : "") + (event.alt ? " alt" : "") +
         (event.meta ? " meta" : "") + (event.alt_graph ? " altgr" : "");
}

// What a PC keyboard gives the page for a press: the key, and whether it takes the press.
KeyDown pcKeyDown(PcKeyboard& keyboard, const PcPress& press) {
  // The keyboard comes in by reference because it can carry state from one press to the next, such
  // as a code being typed on the keypad. Passing a copy would lose the digits between the steps of
  // a flow.
  return keyDownOf(keyboard.press(press));
}

// A PcPress lists the key, the modifiers and the text the browser gave. Where a row leaves out the
// last two, they are empty. PcKey::none is not the same as no press: it is still handed to the
// keyboard, which decides what to do with it.
struct Case {
  KeyEvent event;
  std::optional<PcPress> press;  // none: the event is the browser's
};

// Checks each event twice: first the press that the static mapping makes of it, then the result of
// a whole keyDown. The second check catches a mapper that finds the right press but passes on the
// wrong key or handled flag.
void checkPresses(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.event));
    EXPECT_EQ(KeyMapper::press(c.event), c.press);
    // The mapper and the keyboard are new for each row, so an Alt or a digit in one row cannot
    // change the result of the next, and rows can be added in any order.
    KeyMapper mapper;
    const KeyDown down = mapper.keyDown(c.event);
    PcKeyboard keyboard;
    // An event left to the browser must give a default KeyDown, with no key and not handled.
    const KeyDown expected = c.press ? pcKeyDown(keyboard, *c.press) : KeyDown{};
    EXPECT_EQ(down.key, expected.key);
    EXPECT_EQ(down.handled, expected.handled);
  }
}

// Designated initializers must follow the order in which the members are declared. PcModifiers
// takes shift before ctrl, while KeyEvent takes ctrl before shift, so the two kinds of row below
// are written differently.
constexpr PcModifiers kShift{.shift = true};
constexpr PcModifiers kCtrl{.ctrl = true};
constexpr PcModifiers kAlt{.alt = true};
constexpr PcModifiers kCtrlShift{.shift = true, .ctrl = true};

// The text is kept as the browser gave it, while the key comes from the place on the keyboard: é
// typed on Digit2 is PcKey::d2 with the text é. AltGr may arrive as its own flag or as Ctrl and
// Alt together. For "@" on KeyQ both forms give a press without modifiers, but Ctrl and Alt with
// the letter a keep theirs.
TEST(KeyMapper, TypedCharactersWithTheirKeys) {
  checkPresses({
      {{.key = "a", .code = "KeyA"}, PcPress{PcKey::a, {}, "a"}},
      {{.key = "A", .code = "KeyA", .shift = true}, PcPress{PcKey::a, kShift, "A"}},
      {{.key = " ", .code = "Space"}, PcPress{PcKey::space, {}, " "}},  // not a page scroll
      {{.key = "7", .code = "Digit7"}, PcPress{PcKey::d7, {}, "7"}},
      {{.key = "1", .code = "Numpad1"}, PcPress{PcKey::kp1, {}, "1"}},  // the keypad with Num Lock
      {{.key = ".", .code = "NumpadDecimal"}, PcPress{PcKey::kpPoint, {}, "."}},
      {{.key = "\xC3\xA9", .code = "Digit2"}, PcPress{PcKey::d2, {}, "\xC3\xA9"}},       // é
      {{.key = "\xC2\xBD", .code = "Digit5"}, PcPress{PcKey::d5, {}, "\xC2\xBD"}},       // ½
      {{.key = "\xE2\x82\xAC", .code = "KeyE"}, PcPress{PcKey::e, {}, "\xE2\x82\xAC"}},  // €
      {{.key = "\xF0\x9F\x98\x80", .code = "KeyE"},
       PcPress{PcKey::e, {}, "\xF0\x9F\x98\x80"}},  // beyond the BMP
      {{.key = "@", .code = "KeyQ", .alt_graph = true}, PcPress{PcKey::q, {}, "@"}},
      {{.key = "@", .code = "KeyQ", .ctrl = true, .alt = true},
       PcPress{PcKey::q, {}, "@"}},  // AltGr as Ctrl-Alt
      // Ctrl and Alt with a letter is the PC's.
      {{.key = "a", .code = "KeyA", .ctrl = true, .alt = true},
       PcPress{PcKey::a, {.ctrl = true, .alt = true}, "a"}},
  });
}

// The code tells apart keys that share a name: Enter is enter or kpEnter, and Delete is del or
// kpPoint. On the keypad the text shows the state of Num Lock. Numpad7 gives kp7 both times, with
// the text "7" when the lock is on and no text when the browser names the key Home.
TEST(KeyMapper, KeysWithoutACharacterByTheirNamesAndTheKeypadByItsPlace) {
  checkPresses({
      {{.key = "Enter", .code = "Enter"}, PcPress{PcKey::enter}},
      {{.key = "Enter", .code = "NumpadEnter"}, PcPress{PcKey::kpEnter}},
      {{.key = "Enter", .code = "Enter", .ctrl = true}, PcPress{PcKey::enter, kCtrl}},
      {{.key = "Enter", .code = "Enter", .alt = true}, PcPress{PcKey::enter, kAlt}},
      {{.key = "Tab", .code = "Tab"}, PcPress{PcKey::tab}},  // not moving the focus
      {{.key = "Tab", .code = "Tab", .shift = true}, PcPress{PcKey::tab, kShift}},
      {{.key = "Tab", .code = "Tab", .ctrl = true}, PcPress{PcKey::tab, kCtrl}},
      {{.key = "Backspace", .code = "Backspace"}, PcPress{PcKey::backspace}},  // not going back
      {{.key = "Backspace", .code = "Backspace", .ctrl = true}, PcPress{PcKey::backspace, kCtrl}},
      {{.key = "Escape", .code = "Escape"}, PcPress{PcKey::esc}},
      {{.key = "Insert", .code = "Insert"}, PcPress{PcKey::insert}},
      {{.key = "Delete", .code = "Delete"}, PcPress{PcKey::del}},
      {{.key = "Delete", .code = "Delete", .shift = true}, PcPress{PcKey::del, kShift}},
      {{.key = "ArrowLeft", .code = "ArrowLeft"}, PcPress{PcKey::left}},
      {{.key = "ArrowLeft", .code = "ArrowLeft", .ctrl = true}, PcPress{PcKey::left, kCtrl}},
      {{.key = "ArrowRight", .code = "ArrowRight", .ctrl = true}, PcPress{PcKey::right, kCtrl}},
      {{.key = "ArrowLeft", .code = "ArrowLeft", .alt = true}, PcPress{PcKey::left, kAlt}},
      {{.key = "ArrowUp", .code = "ArrowUp"}, PcPress{PcKey::up}},
      {{.key = "ArrowUp", .code = "ArrowUp", .ctrl = true}, PcPress{PcKey::up, kCtrl}},
      {{.key = "Home", .code = "Home", .ctrl = true}, PcPress{PcKey::home, kCtrl}},
      {{.key = "End", .code = "End"}, PcPress{PcKey::end}},
      {{.key = "End", .code = "End", .ctrl = true}, PcPress{PcKey::end, kCtrl}},
      {{.key = "PageDown", .code = "PageDown", .ctrl = true}, PcPress{PcKey::pageDown, kCtrl}},
      {{.key = "F1", .code = "F1"}, PcPress{PcKey::f1}},
      {{.key = "F5", .code = "F5"}, PcPress{PcKey::f5}},  // not a reload
      {{.key = "F12", .code = "F12"}, PcPress{PcKey::f12}},
      {{.key = "F5", .code = "F5", .shift = true}, PcPress{PcKey::f5, kShift}},
      {{.key = "F1", .code = "F1", .ctrl = true}, PcPress{PcKey::f1, kCtrl}},
      {{.key = "F10", .code = "F10", .alt = true}, PcPress{PcKey::f10, kAlt}},
      {{.key = "F13", .code = "F13"}, PcPress{PcKey::none}},
      {{.key = "Cancel", .code = "Pause", .ctrl = true}, PcPress{PcKey::pause, kCtrl}},  // Ctrl-Break
      {{.key = "Pause", .code = "Pause", .ctrl = true}, PcPress{PcKey::pause, kCtrl}},
      // The keypad without Num Lock, by its place.
      {{.key = "End", .code = "Numpad1"}, PcPress{PcKey::kp1}},
      {{.key = "Clear", .code = "Numpad5"}, PcPress{PcKey::kp5}},
      {{.key = "Delete", .code = "NumpadDecimal"}, PcPress{PcKey::kpPoint}},
      {{.key = "7", .code = "Numpad7", .ctrl = true}, PcPress{PcKey::kp7, kCtrl, "7"}},
      {{.key = "Home", .code = "Numpad7", .ctrl = true}, PcPress{PcKey::kp7, kCtrl}},
      {{.key = "4", .code = "Numpad4", .ctrl = true}, PcPress{PcKey::kp4, kCtrl, "4"}},
      {{.key = "8", .code = "Numpad8", .ctrl = true}, PcPress{PcKey::kp8, kCtrl, "8"}},
      {{.key = ".", .code = "NumpadDecimal", .alt = true}, PcPress{PcKey::kpPoint, kAlt, "."}},
      {{.key = "-", .code = "NumpadSubtract"}, PcPress{PcKey::kpMinus, {}, "-"}},
      {{.key = "-", .code = "NumpadSubtract", .ctrl = true}, PcPress{PcKey::kpMinus, kCtrl, "-"}},
      {{.key = "+", .code = "NumpadAdd", .alt = true}, PcPress{PcKey::kpPlus, kAlt, "+"}},
  });
}

// A Latin letter decides the key by itself, so "a" from KeyQ is PcKey::a. For other characters the
// place decides: the Cyrillic letter on KeyC is PcKey::c and "@" on Digit2 is PcKey::d2, each with
// its own text. Unlike AltGr, Ctrl or Alt alone stays in the modifiers.
TEST(KeyMapper, CtrlAndAltWithTheKeysTheyAreHeldWith) {
  checkPresses({
      {{.key = "c", .code = "KeyC", .ctrl = true}, PcPress{PcKey::c, kCtrl, "c"}},
      {{.key = "C", .code = "KeyC", .ctrl = true, .shift = true}, PcPress{PcKey::c, kCtrlShift, "C"}},
      {{.key = "\xD1\x81", .code = "KeyC", .ctrl = true}, PcPress{PcKey::c, kCtrl, "\xD1\x81"}},  // Cyrillic
      {{.key = "t", .code = "KeyT", .ctrl = true}, PcPress{PcKey::t, kCtrl, "t"}},  // not a new tab
      {{.key = "a", .code = "KeyQ", .ctrl = true}, PcPress{PcKey::a, kCtrl, "a"}},  // an AZERTY layout
      {{.key = "2", .code = "Digit2", .ctrl = true}, PcPress{PcKey::d2, kCtrl, "2"}},
      {{.key = "@", .code = "Digit2", .ctrl = true, .shift = true}, PcPress{PcKey::d2, kCtrlShift, "@"}},
      {{.key = "6", .code = "Digit6", .ctrl = true}, PcPress{PcKey::d6, kCtrl, "6"}},
      {{.key = "^", .code = "Digit6", .ctrl = true, .shift = true}, PcPress{PcKey::d6, kCtrlShift, "^"}},
      {{.key = "-", .code = "Minus", .ctrl = true}, PcPress{PcKey::minus, kCtrl, "-"}},
      {{.key = "_", .code = "Minus", .ctrl = true, .shift = true}, PcPress{PcKey::minus, kCtrlShift, "_"}},
      {{.key = "[", .code = "BracketLeft", .ctrl = true}, PcPress{PcKey::bracketLeft, kCtrl, "["}},
      {{.key = "]", .code = "BracketRight", .ctrl = true}, PcPress{PcKey::bracketRight, kCtrl, "]"}},
      {{.key = "\\", .code = "Backslash", .ctrl = true}, PcPress{PcKey::backslash, kCtrl, "\\"}},
      {{.key = " ", .code = "Space", .ctrl = true}, PcPress{PcKey::space, kCtrl, " "}},
      {{.key = "1", .code = "Digit1", .ctrl = true}, PcPress{PcKey::d1, kCtrl, "1"}},
      {{.key = "=", .code = "Equal", .ctrl = true}, PcPress{PcKey::equal, kCtrl, "="}},
      {{.key = "x", .code = "KeyX", .alt = true}, PcPress{PcKey::x, kAlt, "x"}},
      {{.key = "X", .code = "KeyX", .shift = true, .alt = true},
       PcPress{PcKey::x, {.shift = true, .alt = true}, "X"}},
      {{.key = " ", .code = "Space", .alt = true}, PcPress{PcKey::space, kAlt, " "}},
      {{.key = "7", .code = "Digit7", .alt = true}, PcPress{PcKey::d7, kAlt, "7"}},
      {{.key = "\xC3\xA5", .code = "KeyA", .alt = true}, PcPress{PcKey::a, kAlt, "\xC3\xA5"}},  // Option-A
      {{.key = "-", .code = "Minus", .alt = true}, PcPress{PcKey::minus, kAlt, "-"}},
  });
}

// With the meta key held there is no press at all, so the browser keeps the shortcut. A modifier
// pressed by itself is a press of PcKey::none that carries its own flag. A dead key has no text
// yet, but its place is known, so it still gives bracketLeft.
TEST(KeyMapper, ModifiersLocksDeadKeysAndTheSystemsShortcuts) {
  checkPresses({
      {{.key = "c", .code = "KeyC", .meta = true}, std::nullopt},
      {{.key = "Shift", .code = "ShiftLeft", .shift = true}, PcPress{PcKey::none, kShift}},
      {{.key = "Control", .code = "ControlLeft", .ctrl = true}, PcPress{PcKey::none, kCtrl}},
      {{.key = "CapsLock", .code = "CapsLock"}, PcPress{PcKey::none}},
      {{.key = "Dead", .code = "BracketLeft"}, PcPress{PcKey::bracketLeft}},
      {{.key = "Unidentified", .code = ""}, PcPress{PcKey::none}},
      {{.key = "", .code = ""}, PcPress{PcKey::none}},
  });
}

// What the page hands the PC keyboard for each of a sequence of steps.
struct Reset {};    // Alt pressed anew, or the keyboard lost: a code being typed is dropped
struct Release {};  // Alt let go: the code typed, if any
struct Nothing {};  // the browser's own
using Action = std::variant<PcPress, Reset, Release, Nothing>;

// One thing that happens to the page. The event is left empty for Kind::lost, which has no key.
struct Step {
  enum class Kind { down, up, lost } kind;
  KeyEvent event;
};
Step down(KeyEvent event) {
  return {Step::Kind::down, event};
}
Step up(KeyEvent event) {
  return {Step::Kind::up, event};
}
const Step kLost{Step::Kind::lost, {}};
const KeyEvent kAltKey{.key = "Alt", .code = "AltLeft", .alt = true};
// When Alt is let go the browser's alt flag is already off, so this event has no .alt and only its
// name and code tell which key it was.
const KeyEvent kAltUp{.key = "Alt", .code = "AltLeft"};

// What a step gives the page: a keydown's key and whether it is the game's, a keyup's key.
KeyDown outcome(KeyMapper& mapper, const Step& step) {
  // Brings the three kinds of step to one type, so that they can be compared in one place. A keyup
  // gives a key alone, so its handled flag is set to false here, and a reset gives nothing.
  switch (step.kind) {
    case Step::Kind::down:
      return mapper.keyDown(step.event);
    case Step::Kind::up:
      return {mapper.keyUp(step.event), false};
    case Step::Kind::lost:
      mapper.reset();
      return {};
  }
  return {};
}

// Does to the keyboard what the mapper is expected to have done to its own. Reset and Nothing both
// return an empty KeyDown; they differ in that Reset drops the digits typed so far, which shows at
// a later Release.
KeyDown replay(PcKeyboard& keyboard, const Action& action) {
  if (const PcPress* press = std::get_if<PcPress>(&action)) {
    return pcKeyDown(keyboard, *press);
  }
  if (std::holds_alternative<Reset>(action)) {
    keyboard.reset();
  } else if (std::holds_alternative<Release>(action)) {
    return {keyboard.altReleased(), false};
  }
  return {};
}

struct Flow {
  const char* what;
  std::vector<Step> steps;
  std::vector<Action> actions;  // one for each step
};

TEST(KeyMapper, AltPressedAnewAndLetGoFrameACodeOnTheKeypad) {
  // Alt is set whatever modifiers are passed, so {.ctrl = true} makes an event with both Ctrl and
  // Alt held.
  const auto digit = [](const char* key, const char* code, PcModifiers modifiers = kAlt) {
    return KeyEvent{.key = key, .code = code, .ctrl = modifiers.ctrl, .shift = modifiers.shift, .alt = true};
  };
  // Digits add up until Alt is let go, so 6 and 5 make the code 65. Pressing Alt again drops the 6
  // and leaves 7 alone, and after a loss of the keyboard the release finds no digits. The 6
  // pressed with the meta key must not count: the code stays 65 and does not become 665.
  const Flow flows[] = {
      {"with Num Lock",
       {down(kAltKey), down(digit("6", "Numpad6")), down(digit("5", "Numpad5")), up(kAltUp)},
       {Reset{}, PcPress{PcKey::kp6, kAlt, "6"}, PcPress{PcKey::kp5, kAlt, "5"}, Release{}}},
      {"without Num Lock",
       {down(kAltKey), down(digit("ArrowRight", "Numpad6")), down(digit("Clear", "Numpad5")), up(kAltUp)},
       {Reset{}, PcPress{PcKey::kp6, kAlt}, PcPress{PcKey::kp5, kAlt}, Release{}}},
      {"Alt pressed again",
       {down(kAltKey), down(digit("6", "Numpad6")), down(kAltKey), down(digit("7", "Numpad7")), up(kAltUp)},
       {Reset{}, PcPress{PcKey::kp6, kAlt, "6"}, Reset{}, PcPress{PcKey::kp7, kAlt, "7"}, Release{}}},
      {"the keyboard lost meanwhile",
       {down(kAltKey), down(digit("6", "Numpad6")), kLost, up(kAltUp)},
       {Reset{}, PcPress{PcKey::kp6, kAlt, "6"}, Reset{}, Release{}}},
      {"Ctrl held too",
       {down(kAltKey), down(digit("6", "Numpad6", {.ctrl = true})),
        down(digit("5", "Numpad5", {.ctrl = true})), up(kAltUp)},
       {Reset{}, PcPress{PcKey::kp6, {.ctrl = true, .alt = true}, "6"},
        PcPress{PcKey::kp5, {.ctrl = true, .alt = true}, "5"}, Release{}}},
      {"other keys let go, and the system's shortcuts",
       {down(kAltKey), down(digit("6", "Numpad6")), up(digit("6", "Numpad6")),
        down({.key = "6", .code = "Numpad6", .alt = true, .meta = true}), down(digit("5", "Numpad5")),
        up(kAltUp)},
       {Reset{}, PcPress{PcKey::kp6, kAlt, "6"}, Nothing{}, Nothing{}, PcPress{PcKey::kp5, kAlt, "5"},
        Release{}}},
  };
  for (const Flow& flow : flows) {
    SCOPED_TRACE(flow.what);
    // Actions are read with the index of the steps, so a flow that lacks one must stop here before
    // the loop reads past the end.
    ASSERT_EQ(flow.steps.size(), flow.actions.size());
    // One mapper and one keyboard last for the whole flow, because the digits have to survive from
    // step to step.
    KeyMapper mapper;
    PcKeyboard keyboard;
    for (std::size_t i = 0; i < flow.steps.size(); ++i) {
      SCOPED_TRACE(describe(flow.steps[i].event));
      // Both sides move one step before they are compared. A digit wrongly kept or dropped may not
      // show at its own step, but it changes the key given when Alt is let go.
      const KeyDown got = outcome(mapper, flow.steps[i]);
      const KeyDown expected = replay(keyboard, flow.actions[i]);
      EXPECT_EQ(got.key, expected.key);
      EXPECT_EQ(got.handled, expected.handled);
    }
  }
}

}  // namespace
}  // namespace vellora::web
