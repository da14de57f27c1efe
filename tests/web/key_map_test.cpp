/*
 * Checks how browser key events turn into the keys the game reads, and which events are kept from
 * the browser. Most tests are tables whose rows each run on a new mapper, so no row depends on
 * another. Alt codes are the exception: keypad digits gather over several keydowns and the
 * character comes with the keyup of Alt, so those tests send a whole sequence of events to one
 * mapper.
 */
#include "web/key_map.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/key_print.h"

namespace vellora::web {
namespace {

// The tables use three results: a key for the game, kRefused with the event still handled, and no
// key with the event left to the browser. The key and the handled flag are checked apart, because
// a keypad digit of an Alt code is handled yet gives no key.
struct Case {
  // The event's key is what the layout types and its code is the physical place of the key. Rows
  // where the two disagree show which one the mapper goes by.
  KeyEvent event;
  std::optional<Key> key;  // what the game reads
  bool handled;            // kept from the browser
};

void expectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // The rows have no names, so a failure is identified by the event's own fields.
    SCOPED_TRACE(testing::Message() << "key \"" << c.event.key << "\" code " << c.event.code << " ctrl "
                                    << c.event.ctrl << " shift " << c.event.shift << " alt " << c.event.alt
                                    << " meta " << c.event.meta << " altgr " << c.event.alt_graph);
    // A new mapper for each row keeps state, such as a half-typed Alt code, from reaching the next
    // one.
    KeyMapper mapper;
    const KeyDown down = mapper.keyDown(c.event);
    EXPECT_EQ(down.key, c.key);
    EXPECT_EQ(down.handled, c.handled);
  }
}

// A key the game does read, but as unknown. It differs from std::nullopt, where the game reads
// nothing.
const Key kRefused = Key::of(KeyKind::unknown);

// The event's text is UTF-8 and is looked up in the code page: the two bytes C3 A9 become the
// single character 130. Text with no place there is refused, yet still kept from the browser. With
// Ctrl and Alt both down the text decides: "@" is typed as it is, while the letter "a" counts as
// Alt with that letter.
TEST(KeyMapper, TypedCharactersInCodePage437) {
  expectCases({
      {{.key = "a", .code = "KeyA"}, Key::chr('a'), true},
      {{.key = "A", .code = "KeyA", .shift = true}, Key::chr('A'), true},
      {{.key = " ", .code = "Space"}, Key::chr(' '), true},  // not a page scroll
      {{.key = "7", .code = "Digit7"}, Key::chr('7'), true},
      {{.key = "1", .code = "Numpad1"}, Key::chr('1'), true},  // the keypad with Num Lock
      {{.key = ".", .code = "NumpadDecimal"}, Key::chr('.'), true},
      {{.key = "\xC3\xA9", .code = "Digit2"}, Key::chr(130), true},   // é
      {{.key = "\xC2\xBD", .code = "Digit5"}, Key::chr(171), true},   // ½
      {{.key = "\xE2\x82\xAC", .code = "KeyE"}, kRefused, true},      // €: no such glyph
      {{.key = "\xF0\x9F\x98\x80", .code = "KeyE"}, kRefused, true},  // beyond the BMP
      {{.key = "@", .code = "KeyQ", .alt_graph = true}, Key::chr('@'), true},
      {{.key = "@", .code = "KeyQ", .ctrl = true, .alt = true}, Key::chr('@'), true},  // AltGr as Ctrl-Alt
      // Ctrl and Alt with a letter is the PC's Alt with the letter, which the editor refuses.
      {{.key = "a", .code = "KeyA", .ctrl = true, .alt = true}, Key::of(KeyKind::alt, 'a'), true},
  });
}

// The two Enter keys differ only in their code, and the game reads them as different keys. A
// keypad key without modifiers follows its key text, so Numpad1 is "1" or End by Num Lock. With
// Ctrl it follows its code, so "7" and "Home" on Numpad7 both give ctrlHome. Combinations that
// have no form here are refused but handled, so the browser does not act on them.
TEST(KeyMapper, EditingKeysAndTheirCtrlForms) {
  expectCases({
      {{.key = "Enter", .code = "Enter"}, Key::chr(13), true},
      {{.key = "Enter", .code = "NumpadEnter"}, Key::of(KeyKind::enter), true},
      {{.key = "Enter", .code = "Enter", .ctrl = true}, Key::chr(10), true},
      {{.key = "Enter", .code = "Enter", .alt = true}, kRefused, true},
      {{.key = "Tab", .code = "Tab"}, Key::chr(9), true},
      {{.key = "Tab", .code = "Tab", .shift = true}, Key::of(KeyKind::shiftTab), true},
      {{.key = "Tab", .code = "Tab", .ctrl = true}, kRefused, true},
      {{.key = "Backspace", .code = "Backspace"}, Key::of(KeyKind::backspace), true},
      {{.key = "Backspace", .code = "Backspace", .ctrl = true}, Key::chr(127), true},
      {{.key = "Escape", .code = "Escape"}, Key::chr(27), true},
      {{.key = "Insert", .code = "Insert"}, Key::of(KeyKind::insert), true},
      {{.key = "Delete", .code = "Delete"}, Key::of(KeyKind::del), true},
      {{.key = "Delete", .code = "Delete", .shift = true}, Key::of(KeyKind::del), true},
      {{.key = "ArrowLeft", .code = "ArrowLeft"}, Key::of(KeyKind::left), true},
      {{.key = "ArrowLeft", .code = "ArrowLeft", .ctrl = true}, Key::of(KeyKind::ctrlLeft), true},
      {{.key = "ArrowRight", .code = "ArrowRight", .ctrl = true}, Key::of(KeyKind::ctrlRight), true},
      {{.key = "ArrowLeft", .code = "ArrowLeft", .alt = true}, kRefused, true},
      {{.key = "ArrowUp", .code = "ArrowUp"}, Key::of(KeyKind::up), true},
      {{.key = "ArrowUp", .code = "ArrowUp", .ctrl = true}, kRefused, true},
      {{.key = "Home", .code = "Home", .ctrl = true}, Key::of(KeyKind::ctrlHome), true},
      {{.key = "End", .code = "End"}, Key::of(KeyKind::end), true},
      {{.key = "End", .code = "End", .ctrl = true}, Key::of(KeyKind::ctrlEnd), true},
      {{.key = "PageDown", .code = "PageDown", .ctrl = true}, Key::of(KeyKind::ctrlPageDown), true},
      {{.key = "End", .code = "Numpad1"}, Key::of(KeyKind::end), true},  // the keypad without Num Lock
      {{.key = "Clear", .code = "Numpad5"}, kRefused, true},
      {{.key = "Delete", .code = "NumpadDecimal"}, Key::of(KeyKind::del), true},
      // With Ctrl the keypad gives the Ctrl forms of its cursor keys, with Num Lock on too.
      {{.key = "7", .code = "Numpad7", .ctrl = true}, Key::of(KeyKind::ctrlHome), true},
      {{.key = "Home", .code = "Numpad7", .ctrl = true}, Key::of(KeyKind::ctrlHome), true},
      {{.key = "4", .code = "Numpad4", .ctrl = true}, Key::of(KeyKind::ctrlLeft), true},
      {{.key = "8", .code = "Numpad8", .ctrl = true}, kRefused, true},
      {{.key = ".", .code = "NumpadDecimal", .alt = true}, std::nullopt, false},  // the PC gives nothing
      {{.key = "-", .code = "NumpadSubtract"}, Key::chr('-'), true},
      {{.key = "-", .code = "NumpadSubtract", .ctrl = true}, kRefused, true},
      {{.key = "+", .code = "NumpadAdd", .alt = true}, kRefused, true},
  });
}

// The control character is the low five bits of the sign: "c" is 0x63 and gives 3, "[" is 0x5B and
// gives 27. The keys 2, 6 and minus give the codes of "@", "^" and "_" with or without Shift. A
// Latin letter in the event's key wins over the code, so "a" on KeyQ gives 1 and not 17; a
// Cyrillic letter falls back on the code. Space stays a space.
TEST(KeyMapper, CtrlMakesThePcControlCharacters) {
  expectCases({
      {{.key = "c", .code = "KeyC", .ctrl = true}, Key::chr(3), true},  // the break
      {{.key = "C", .code = "KeyC", .ctrl = true, .shift = true}, Key::chr(3), true},
      {{.key = "\xD1\x81", .code = "KeyC", .ctrl = true}, Key::chr(3), true},  // a Cyrillic layout
      {{.key = "t", .code = "KeyT", .ctrl = true}, Key::chr(20), true},        // not a new tab
      {{.key = "a", .code = "KeyQ", .ctrl = true}, Key::chr(1), true},         // an AZERTY layout
      {{.key = "2", .code = "Digit2", .ctrl = true}, Key::chr(0), true},
      {{.key = "@", .code = "Digit2", .ctrl = true, .shift = true}, Key::chr(0), true},
      {{.key = "6", .code = "Digit6", .ctrl = true}, Key::chr(30), true},
      {{.key = "^", .code = "Digit6", .ctrl = true, .shift = true}, Key::chr(30), true},
      {{.key = "-", .code = "Minus", .ctrl = true}, Key::chr(31), true},
      {{.key = "_", .code = "Minus", .ctrl = true, .shift = true}, Key::chr(31), true},
      {{.key = "[", .code = "BracketLeft", .ctrl = true}, Key::chr(27), true},
      {{.key = "]", .code = "BracketRight", .ctrl = true}, Key::chr(29), true},
      {{.key = "\\", .code = "Backslash", .ctrl = true}, Key::chr(28), true},
      {{.key = " ", .code = "Space", .ctrl = true}, Key::chr(' '), true},
      {{.key = "Cancel", .code = "Pause", .ctrl = true}, Key::chr(3), true},  // Ctrl-Break
      {{.key = "Pause", .code = "Pause", .ctrl = true}, Key::chr(3), true},
      // Ctrl with other digits and signs makes no key on the PC: the browser keeps them.
      {{.key = "1", .code = "Digit1", .ctrl = true}, std::nullopt, false},
      {{.key = "=", .code = "Equal", .ctrl = true}, std::nullopt, false},
  });
}

// A modified function key keeps its number but not which modifier was held: Shift-F5, Ctrl-F1 and
// Alt-F10 share one kind. Alt letters come out in lower case whatever Shift does, and when Alt
// changes the typed text, as in the Option-A row, the letter is taken from the code. Events with
// Meta, lone modifiers, dead keys and F13 give no key and stay with the browser.
TEST(KeyMapper, FunctionAltAndTheBrowsersOwnKeys) {
  expectCases({
      {{.key = "F1", .code = "F1"}, Key::of(KeyKind::function, 1), true},
      {{.key = "F5", .code = "F5"}, Key::of(KeyKind::function, 5), true},  // not a reload
      {{.key = "F12", .code = "F12"}, Key::of(KeyKind::function, 12), true},
      {{.key = "F5", .code = "F5", .shift = true}, Key::of(KeyKind::modifiedFunction, 5), true},
      {{.key = "F1", .code = "F1", .ctrl = true}, Key::of(KeyKind::modifiedFunction, 1), true},
      {{.key = "F10", .code = "F10", .alt = true}, Key::of(KeyKind::modifiedFunction, 10), true},
      {{.key = "F13", .code = "F13"}, std::nullopt, false},
      {{.key = "x", .code = "KeyX", .alt = true}, Key::of(KeyKind::alt, 'x'), true},
      {{.key = "X", .code = "KeyX", .shift = true, .alt = true}, Key::of(KeyKind::alt, 'x'), true},
      {{.key = " ", .code = "Space", .alt = true}, Key::chr(' '), true},
      {{.key = "7", .code = "Digit7", .alt = true}, Key::of(KeyKind::alt, '7'), true},
      {{.key = "\xC3\xA5", .code = "KeyA", .alt = true}, Key::of(KeyKind::alt, 'a'), true},  // Option-A
      {{.key = "-", .code = "Minus", .alt = true}, kRefused, true},
      {{.key = "c", .code = "KeyC", .meta = true}, std::nullopt, false},
      {{.key = "Shift", .code = "ShiftLeft", .shift = true}, std::nullopt, false},
      {{.key = "Control", .code = "ControlLeft", .ctrl = true}, std::nullopt, false},
      {{.key = "CapsLock", .code = "CapsLock"}, std::nullopt, false},
      {{.key = "Dead", .code = "BracketLeft"}, std::nullopt, false},
      {{.key = "Unidentified", .code = ""}, std::nullopt, false},
      {{.key = "", .code = ""}, std::nullopt, false},
  });
}

// Alt held, keypad digits typed, Alt let go: the digits typed, as the keyup's key.
std::optional<Key> altCode(KeyMapper& mapper, const std::string& digits, bool num_lock = true) {
  // Alt going down is left to the browser, though it is what begins a new code.
  EXPECT_FALSE(mapper.keyDown({.key = "Alt", .code = "AltLeft", .alt = true}).handled);
  // The key names the keypad reports without Num Lock, indexed by digit: 0 is Insert, 5 is Clear,
  // 9 is PageUp.
  static const char* const kNumLockOff[] = {"Insert", "End",        "ArrowDown", "PageDown", "ArrowLeft",
                                            "Clear",  "ArrowRight", "Home",      "ArrowUp",  "PageUp"};
  for (const char digit : digits) {
    const std::string code = std::string("Numpad") + digit;
    // The key text changes with Num Lock while the code stays "Numpad" and the digit, so the
    // mapper can only learn the digit from the code. The index needs a string of decimal digits.
    const std::string key = num_lock ? std::string(1, digit) : kNumLockOff[digit - '0'];
    const KeyDown down = mapper.keyDown({.key = key, .code = code, .alt = true});
    // A digit gives the game nothing yet, but it must be handled, or the browser would act on the
    // key as well.
    EXPECT_FALSE(down.key) << "digit " << digit;
    EXPECT_TRUE(down.handled) << "digit " << digit;
  }
  // The keyup has no alt flag, since Alt is already up; its key name alone marks the end of the
  // code.
  return mapper.keyUp({.key = "Alt", .code = "AltLeft"});
}

TEST(KeyMapper, AltAndKeypadDigitsTypeACode) {
  struct CodeCase {
    std::string digits;
    std::optional<Key> key;
  };
  // For 321 the remainder is 321 - 256 = 65, which is "A"; for 256 it is 0, which gives no key.
  // With no digits there is no code, so pressing Alt by itself types nothing.
  const CodeCase cases[] = {
      {"65", Key::chr('A')}, {"0130", Key::chr(130)},  // a leading zero changes nothing here
      {"321", Key::chr(65)},                           // counted modulo 256
      {"256", std::nullopt},                           // code 0 makes no character
      {"224", std::nullopt},                           // the enhanced keyboard's prefix: nothing
      {"240", std::nullopt}, {"225", Key::chr(225)},
      {"3", Key::chr(3)},  // a control code acts as its Ctrl key
      {"", std::nullopt},  // Alt alone
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE("Alt " + c.digits);
    // Every code gets its own mapper here; the next test covers codes that follow one another on
    // the same one.
    KeyMapper mapper;
    EXPECT_EQ(altCode(mapper, c.digits), c.key);
  }
}

TEST(KeyMapper, AltCodeStartsAfreshAndEndsWithTheKeyboard) {
  // One mapper for all the steps, on purpose: what one step leaves behind is what the next one
  // checks.
  KeyMapper mapper;
  EXPECT_EQ(altCode(mapper, "66", false), Key::chr('B')) << "Num Lock off";
  // If the digits 66 were still there, the code would be 6667, which is 11 modulo 256, and not 67
  // for "C".
  EXPECT_EQ(altCode(mapper, "67"), Key::chr('C')) << "the next Alt starts a new code";

  // A code in the making is dropped when the page loses the keyboard.
  mapper.keyDown({.key = "Alt", .code = "AltLeft", .alt = true});
  mapper.keyDown({.key = "6", .code = "Numpad6", .alt = true});
  // Drops the 6 typed so far. Without it the keyup below would give character 6.
  mapper.reset();
  EXPECT_FALSE(mapper.keyUp({.key = "Alt", .code = "AltLeft"}));

  // Ctrl with Alt types a code as well, as the PC's Alt comes before its Ctrl.
  mapper.keyDown({.key = "Alt", .code = "AltLeft", .alt = true});
  // With Ctrl alone the keypad gives cursor keys, as Numpad4 gives ctrlLeft. While Alt is down
  // too, the digit must go to the code instead.
  EXPECT_TRUE(mapper.keyDown({.key = "6", .code = "Numpad6", .ctrl = true, .alt = true}).handled);
  EXPECT_TRUE(mapper.keyDown({.key = "5", .code = "Numpad5", .ctrl = true, .alt = true}).handled);
  // The digits 6 and 5 make 65, the same "A" as without Ctrl.
  EXPECT_EQ(mapper.keyUp({.key = "Alt", .code = "AltLeft"}), Key::chr('A'));
}

}  // namespace
}  // namespace vellora::web
