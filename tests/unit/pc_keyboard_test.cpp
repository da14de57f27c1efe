/*
 * Checks how a key press on a PC keyboard, with its modifiers and the text the system typed for
 * it, becomes the keys the program reads. Most tests are tables run through check, which gives
 * each row a fresh PcKeyboard, so those rows cannot affect one another. Codes typed with Alt and
 * the keypad do build up state from press to press, so they have their own path: reset, the
 * presses, then altReleased. The static helpers typed, onlyCharacter and keyOf are tested
 * directly, without a keyboard object.
 */
#include "keyboard/pc_keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/key_print.h"

namespace vellora {
namespace {

// Builds a first press: the last field, the repeat flag, is false, and a test of a held key sets
// it itself. Modifiers left out of the braces are off; C++20 wants those named to stand in
// declaration order, so shift, ctrl, alt.
PcPress with(PcKey key, PcModifiers modifiers, std::string_view text = "") {
  return {key, modifiers, text, false};
}
PcPress plain(PcKey key, std::string_view text = "") {
  return with(key, {}, text);
}
PcPress shift(PcKey key, std::string_view text = "") {
  return with(key, {.shift = true}, text);
}
PcPress ctrl(PcKey key, std::string_view text = "") {
  return with(key, {.ctrl = true}, text);
}
PcPress alt(PcKey key, std::string_view text = "") {
  return with(key, {.alt = true}, text);
}

Key chr(std::uint8_t c) {
  return Key::chr(c);
}
// The code matters only for kinds that carry one, such as a function key's number or the letter
// held with Alt; elsewhere it stays 0.
Key of(KeyKind kind, std::uint8_t code = 0) {
  return Key::of(kind, code);
}
// This is a key in its own right, not the lack of one: a row expecting kUnknown also expects the
// press to be taken, while a row expecting {} expects it to be left alone.
const Key kUnknown = Key::of(KeyKind::unknown);

struct Case {
  const char* what;
  PcPress press;
  std::vector<Key> keys;  // none, and not taken, where the PC gives nothing
};

// Ties the two results together: a press must be taken exactly when it gives at least one key. Alt
// with a keypad digit does not belong in these tables, because its code is known only when Alt is
// let go.
void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each row, so that no half-typed Alt code is carried into the next one.
    PcKeyboard keyboard;
    const PcKeys got = keyboard.press(c.press);
    EXPECT_EQ(got.keys, c.keys);
    EXPECT_EQ(got.taken, !c.keys.empty());
  }
}

// The text decides between digit and cursor key: kp1 with "1" is the character 1, and without text
// it is End. Ctrl overrules the text, so kp7 with "7" typed is still ctrlHome. The signs need no
// text and fall back to their own character. Keypad Enter gives KeyKind::enter, unlike the main
// Enter, which gives character 13.
TEST(PcKeyboard, TheKeypadTypesWhatTheSystemSaysAndIsACursorKeyOtherwise) {
  check({
      {"a digit the system typed", plain(PcKey::kp1, "1"), {chr('1')}},
      {"with Shift too", shift(PcKey::kp1, "1"), {chr('1')}},
      {"the point", plain(PcKey::kpPoint, "."), {chr('.')}},
      {"a layout whose point is a comma", plain(PcKey::kpPoint, ","), {chr(',')}},
      {"7 without a character", plain(PcKey::kp7), {of(KeyKind::home)}},
      {"8", plain(PcKey::kp8), {of(KeyKind::up)}},
      {"9", plain(PcKey::kp9), {of(KeyKind::pageUp)}},
      {"4", plain(PcKey::kp4), {of(KeyKind::left)}},
      {"5", plain(PcKey::kp5), {kUnknown}},
      {"6", plain(PcKey::kp6), {of(KeyKind::right)}},
      {"1", plain(PcKey::kp1), {of(KeyKind::end)}},
      {"2", plain(PcKey::kp2), {of(KeyKind::down)}},
      {"3", plain(PcKey::kp3), {of(KeyKind::pageDown)}},
      {"0", plain(PcKey::kp0), {of(KeyKind::insert)}},
      {"the point without a character", plain(PcKey::kpPoint), {of(KeyKind::del)}},
      {"Shift without a character is still the cursor key", shift(PcKey::kp4), {of(KeyKind::left)}},
      {"Ctrl: the cursor key's Ctrl form, whatever was typed",
       ctrl(PcKey::kp7, "7"),
       {of(KeyKind::ctrlHome)}},
      {"Ctrl with 4", ctrl(PcKey::kp4), {of(KeyKind::ctrlLeft)}},
      {"Ctrl with 6", ctrl(PcKey::kp6), {of(KeyKind::ctrlRight)}},
      {"Ctrl with 1", ctrl(PcKey::kp1), {of(KeyKind::ctrlEnd)}},
      {"Ctrl with 9", ctrl(PcKey::kp9), {of(KeyKind::ctrlPageUp)}},
      {"Ctrl with 3", ctrl(PcKey::kp3), {of(KeyKind::ctrlPageDown)}},
      {"Ctrl with 8 has no key of the game", ctrl(PcKey::kp8, "8"), {kUnknown}},
      {"Ctrl with 0", ctrl(PcKey::kp0), {kUnknown}},
      {"Alt with the point gives nothing", alt(PcKey::kpPoint, "."), {}},
      {"the signs without a character", plain(PcKey::kpDivide), {chr('/')}},
      {"*", plain(PcKey::kpMultiply), {chr('*')}},
      {"-", plain(PcKey::kpMinus), {chr('-')}},
      {"+", plain(PcKey::kpPlus), {chr('+')}},
      {"a sign with Ctrl", ctrl(PcKey::kpPlus, "+"), {kUnknown}},
      {"a sign with Alt", alt(PcKey::kpMinus), {kUnknown}},
      {"Enter", plain(PcKey::kpEnter), {of(KeyKind::enter)}},
      {"Ctrl with Enter", ctrl(PcKey::kpEnter), {chr(10)}},
      {"Alt with Enter", alt(PcKey::kpEnter), {kUnknown}},
  });
}

// A letter gives its place in the alphabet, Shift or not: T is 20 and Z is 26. Some codes
// therefore have two sources: 10 comes from Ctrl-J and Ctrl-Enter, 27 from Ctrl-[ and Ctrl-Esc.
// Ctrl-2 gives character 0, which is a real key and is taken; Ctrl-1 gives no key at all. Typed
// text is ignored here, as "@" with Ctrl-2 shows.
TEST(PcKeyboard, CtrlMakesThePcControlCodes) {
  check({
      {"Ctrl-A", ctrl(PcKey::a, "a"), {chr(1)}},
      {"Ctrl-C, the break", ctrl(PcKey::c), {chr(3)}},
      {"Ctrl-Z with Shift", with(PcKey::z, {.shift = true, .ctrl = true}), {chr(26)}},
      {"Ctrl-J, a line feed", ctrl(PcKey::j), {chr(10)}},
      {"Ctrl-T", ctrl(PcKey::t, "t"), {chr(20)}},
      {"Ctrl-2", ctrl(PcKey::d2, "2"), {chr(0)}},
      {"Ctrl-2 with Shift", with(PcKey::d2, {.shift = true, .ctrl = true}, "@"), {chr(0)}},
      {"Ctrl-6", ctrl(PcKey::d6), {chr(30)}},
      {"Ctrl-6 with Shift", with(PcKey::d6, {.shift = true, .ctrl = true}), {chr(30)}},
      {"Ctrl-minus", ctrl(PcKey::minus, "-"), {chr(31)}},
      {"Ctrl-[", ctrl(PcKey::bracketLeft), {chr(27)}},
      {"Ctrl-backslash", ctrl(PcKey::backslash), {chr(28)}},
      {"Ctrl-]", ctrl(PcKey::bracketRight), {chr(29)}},
      {"Ctrl-Space", ctrl(PcKey::space, " "), {chr(' ')}},
      {"Ctrl-Enter", ctrl(PcKey::enter), {chr(10)}},
      {"Ctrl-Backspace", ctrl(PcKey::backspace), {chr(127)}},
      {"Ctrl-Esc", ctrl(PcKey::esc), {chr(27)}},
      {"Ctrl-Tab", ctrl(PcKey::tab), {kUnknown}},
      {"Ctrl-Break", ctrl(PcKey::pause), {chr(3)}},
      {"Pause alone", plain(PcKey::pause), {}},
      {"Ctrl with another digit", ctrl(PcKey::d1, "1"), {}},
      {"Ctrl-=", ctrl(PcKey::equal), {}},
      {"Ctrl-;", ctrl(PcKey::semicolon), {}},
      {"Ctrl-/", ctrl(PcKey::slash), {}},
  });
}

// Six cursor keys have a Ctrl form: Home, End, Left, Right, PgUp and PgDn. The other four give
// kUnknown with Ctrl, and Alt gives kUnknown even where a Ctrl form exists. Shift changes Tab but
// not the cursor keys. Backspace has a kind of its own, so it can be told from Ctrl-H, which is
// character 8.
TEST(PcKeyboard, CursorKeysAndTheirCtrlForms) {
  check({
      {"Home", plain(PcKey::home), {of(KeyKind::home)}},
      {"End", plain(PcKey::end), {of(KeyKind::end)}},
      {"Left", plain(PcKey::left), {of(KeyKind::left)}},
      {"Right", plain(PcKey::right), {of(KeyKind::right)}},
      {"Up", plain(PcKey::up), {of(KeyKind::up)}},
      {"Down", plain(PcKey::down), {of(KeyKind::down)}},
      {"PgUp", plain(PcKey::pageUp), {of(KeyKind::pageUp)}},
      {"PgDn", plain(PcKey::pageDown), {of(KeyKind::pageDown)}},
      {"Ins", plain(PcKey::insert), {of(KeyKind::insert)}},
      {"Del", plain(PcKey::del), {of(KeyKind::del)}},
      {"Shift leaves a cursor key as it is", shift(PcKey::left), {of(KeyKind::left)}},
      {"Shift-Del", shift(PcKey::del), {of(KeyKind::del)}},
      {"Ctrl-Home", ctrl(PcKey::home), {of(KeyKind::ctrlHome)}},
      {"Ctrl-End", ctrl(PcKey::end), {of(KeyKind::ctrlEnd)}},
      {"Ctrl-Left", ctrl(PcKey::left), {of(KeyKind::ctrlLeft)}},
      {"Ctrl-Right", ctrl(PcKey::right), {of(KeyKind::ctrlRight)}},
      {"Ctrl-PgUp", ctrl(PcKey::pageUp), {of(KeyKind::ctrlPageUp)}},
      {"Ctrl-PgDn", ctrl(PcKey::pageDown), {of(KeyKind::ctrlPageDown)}},
      {"Ctrl with Shift is the Ctrl form",
       with(PcKey::left, {.shift = true, .ctrl = true}),
       {of(KeyKind::ctrlLeft)}},
      {"Ctrl-Up", ctrl(PcKey::up), {kUnknown}},
      {"Ctrl-Down", ctrl(PcKey::down), {kUnknown}},
      {"Ctrl-Ins", ctrl(PcKey::insert), {kUnknown}},
      {"Ctrl-Del", ctrl(PcKey::del), {kUnknown}},
      {"Alt-Home", alt(PcKey::home), {kUnknown}},
      {"Alt-Left", alt(PcKey::left), {kUnknown}},
      {"Alt before Ctrl and Shift",
       with(PcKey::right, {.shift = true, .ctrl = true, .alt = true}),
       {kUnknown}},
      {"Enter", plain(PcKey::enter), {chr(13)}},
      {"Backspace, apart from Ctrl-H", plain(PcKey::backspace), {of(KeyKind::backspace)}},
      {"Ctrl-H", ctrl(PcKey::h), {chr(8)}},
      {"Tab", plain(PcKey::tab), {chr(9)}},
      {"Shift-Tab", shift(PcKey::tab), {of(KeyKind::shiftTab)}},
      {"Esc", plain(PcKey::esc), {chr(27)}},
      {"Alt with Enter", alt(PcKey::enter), {kUnknown}},
      {"Alt with Backspace", alt(PcKey::backspace), {kUnknown}},
      {"Alt with Tab", alt(PcKey::tab), {kUnknown}},
      {"Alt with Esc", alt(PcKey::esc), {kUnknown}},
  });
}

// A modifier changes the kind but keeps the number, and which modifier it was is lost: Alt-F5 and
// Ctrl-F5, both with Shift, give the same key.
TEST(PcKeyboard, FunctionKeysAloneAndWithModifiers) {
  check({
      {"F1", plain(PcKey::f1), {of(KeyKind::function, 1)}},
      {"F10", plain(PcKey::f10), {of(KeyKind::function, 10)}},
      {"F11", plain(PcKey::f11), {of(KeyKind::function, 11)}},
      {"F12", plain(PcKey::f12), {of(KeyKind::function, 12)}},
      {"Shift-F1", shift(PcKey::f1), {of(KeyKind::modifiedFunction, 1)}},
      {"Shift-F10", shift(PcKey::f10), {of(KeyKind::modifiedFunction, 10)}},
      {"Ctrl-F5", ctrl(PcKey::f5), {of(KeyKind::modifiedFunction, 5)}},
      {"Ctrl-F10", ctrl(PcKey::f10), {of(KeyKind::modifiedFunction, 10)}},
      {"Alt-F1", alt(PcKey::f1), {of(KeyKind::modifiedFunction, 1)}},
      {"Alt-F10", alt(PcKey::f10), {of(KeyKind::modifiedFunction, 10)}},
      {"Shift-F11", shift(PcKey::f11), {of(KeyKind::modifiedFunction, 11)}},
      {"Ctrl-F12", ctrl(PcKey::f12), {of(KeyKind::modifiedFunction, 12)}},
      {"Alt-F11", alt(PcKey::f11), {of(KeyKind::modifiedFunction, 11)}},
      {"Alt-F12", alt(PcKey::f12), {of(KeyKind::modifiedFunction, 12)}},
      {"Alt-F5 with Shift",
       with(PcKey::f5, {.shift = true, .alt = true}),
       {of(KeyKind::modifiedFunction, 5)}},
      {"Ctrl-F5 with Shift",
       with(PcKey::f5, {.shift = true, .ctrl = true}),
       {of(KeyKind::modifiedFunction, 5)}},
  });
}

// With Alt the key itself counts and the text does not, so the code is 'a' even when the layout
// typed another letter, and stays lower case with Shift. Signs give kUnknown, but Space still
// types a space.
TEST(PcKeyboard, AltWithLettersDigitsAndSigns) {
  check({
      {"Alt-A", alt(PcKey::a, "a"), {of(KeyKind::alt, 'a')}},
      {"whatever the layout typed with it", alt(PcKey::a, "\xC3\xA5"), {of(KeyKind::alt, 'a')}},  // å
      {"Alt-M", alt(PcKey::m), {of(KeyKind::alt, 'm')}},
      {"Alt with Shift", with(PcKey::x, {.shift = true, .alt = true}, "X"), {of(KeyKind::alt, 'x')}},
      {"Alt-1", alt(PcKey::d1), {of(KeyKind::alt, '1')}},
      {"Alt-0", alt(PcKey::d0, "0"), {of(KeyKind::alt, '0')}},
      {"Alt with a sign", alt(PcKey::minus, "-"), {kUnknown}},
      {"Alt-[", alt(PcKey::bracketLeft), {kUnknown}},
      {"Alt-Space is a space", alt(PcKey::space, " "), {chr(' ')}},
      {"Alt before Ctrl", with(PcKey::a, {.ctrl = true, .alt = true}, "a"), {of(KeyKind::alt, 'a')}},
  });
}

// Without Ctrl or Alt the text wins over the key: the Q key typing "a" gives 'a'. Each character
// is looked up in code page 437, so U+00E9 becomes 0x82, and one that has no place there becomes
// kUnknown rather than vanishing. One press can give several keys, and a press with no text on a
// character key gives none.
TEST(PcKeyboard, TypedCharactersAreTheSystems) {
  check({
      {"a letter", plain(PcKey::a, "a"), {chr('a')}},
      {"the layout's letter on that key", plain(PcKey::q, "a"), {chr('a')}},
      {"Shift", shift(PcKey::d2, "@"), {chr('@')}},
      {"a character of code page 437", plain(PcKey::d2, "\xC3\xA9"), {chr(0x82)}},  // é
      {"a glyph below 32", plain(PcKey::none, "\xE2\x98\xBA"), {chr(1)}},           // ☺
      {"no glyph for it", plain(PcKey::e, "\xE2\x82\xAC"), {kUnknown}},             // €
      {"beyond the Basic Multilingual Plane", plain(PcKey::e, "\xF0\x9F\x98\x80"), {kUnknown}},
      {"broken UTF-8", plain(PcKey::a, "\xC3"), {kUnknown}},
      {"a composed text", plain(PcKey::e, "ab"), {chr('a'), chr('b')}},
      {"a character without a PC key", plain(PcKey::none, "\xC2\xA3"), {chr(0x9C)}},  // £
      {"a key of the layout that typed nothing (a dead key)", plain(PcKey::bracketLeft), {}},
      {"a lone modifier", shift(PcKey::none), {}},
      {"Space", plain(PcKey::space, " "), {chr(' ')}},
      {"a held key types again", {PcKey::d7, {}, "7", true}, {chr('7')}},
  });
  // The stray last byte becomes one unknown key and does not spoil the characters before it.
  EXPECT_EQ(PcKeyboard::typed("a\xC3\xA9\xFF"), (std::vector<Key>{chr('a'), chr(0x82), kUnknown}));
  // Characters are counted, not bytes: this one takes two bytes of UTF-8 and still passes as a
  // single character.
  EXPECT_EQ(PcKeyboard::onlyCharacter("\xC3\xA9"), U'\u00E9');
  EXPECT_EQ(PcKeyboard::onlyCharacter("Enter"), std::nullopt);
  EXPECT_EQ(PcKeyboard::onlyCharacter(""), std::nullopt);
  // A lead byte without its continuation is no character, so the answer is the same as for empty
  // text.
  EXPECT_EQ(PcKeyboard::onlyCharacter("\xC3"), std::nullopt);
}

// Alt held, keypad digits typed with it, Alt let go.
std::optional<Key> altCode(PcKeyboard& keyboard, const std::vector<PcPress>& presses) {
  // Stands for Alt going down: it drops digits left from an earlier code, so one keyboard can be
  // used for several codes.
  keyboard.reset();
  for (const PcPress& press : presses) {
    keyboard.press(press);
  }
  // The code comes out only here; what the single presses returned is not looked at.
  return keyboard.altReleased();
}

// Turns "65" into Alt presses of kp6 and kp5, with no typed text.
std::vector<PcPress> digits(std::string_view typed) {
  std::vector<PcPress> presses;
  static constexpr PcKey kDigits[] = {PcKey::kp0, PcKey::kp1, PcKey::kp2, PcKey::kp3, PcKey::kp4,
                                      PcKey::kp5, PcKey::kp6, PcKey::kp7, PcKey::kp8, PcKey::kp9};
  for (const char d : typed) {
    // The character indexes kDigits directly, so the argument may hold only '0' to '9'.
    presses.push_back(alt(kDigits[d - '0']));
  }
  return presses;
}

// Joins press lists in order, so a test can put another press between two runs of digits. The left
// list is taken by value, which leaves the caller's own list unchanged.
std::vector<PcPress> operator+(std::vector<PcPress> a, const std::vector<PcPress>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(PcKeyboard, AltAndKeypadDigitsTypeACodeModulo256) {
  struct CodeCase {
    const char* what;
    std::vector<PcPress> presses;
    std::optional<Key> key;
  };
  // Marked as a repeat, as the system sends while the digit is held down.
  PcPress repeated = alt(PcKey::kp6);
  repeated.repeat = true;
  // The digits form a decimal number whose remainder by 256 is the code: 321 - 256 = 65, 'A'. The
  // numbers in the mixed rows show a wrong reading: if the held 6 counted twice, 665 would give
  // 153 instead of 65, and if Alt-X did not clear the 6 before it, 666 would give 154 instead of
  // 66. A press of PcKey::none must not clear the digits, or only the 5 would be left.
  const std::vector<CodeCase> cases = {
      {"65", digits("65"), chr('A')},
      {"a leading zero", digits("0130"), chr(130)},
      {"321 counts modulo 256", digits("321"), chr(65)},
      {"256 is code 0, which types nothing", digits("256"), std::nullopt},
      {"0", digits("0"), std::nullopt},
      {"224 is the separate keys' prefix", digits("224"), std::nullopt},
      {"240 likewise", digits("240"), std::nullopt},
      {"225", digits("225"), chr(225)},
      {"a control code", digits("3"), chr(3)},
      {"Alt alone", {}, std::nullopt},
      {"the digits the system typed count as digits", {alt(PcKey::kp6, "6"), alt(PcKey::kp5, "5")}, chr('A')},
      {"Ctrl held too",
       {with(PcKey::kp6, {.ctrl = true, .alt = true}), with(PcKey::kp6, {.ctrl = true, .alt = true})},
       chr('B')},
      {"Shift and Num Lock in between", digits("6") + std::vector<PcPress>{alt(PcKey::none)} + digits("5"),
       chr('A')},
      {"a held digit counts once", digits("6") + std::vector<PcPress>{repeated} + digits("5"), chr('A')},
      {"another key starts afresh", digits("6") + std::vector<PcPress>{alt(PcKey::x)} + digits("66"),
       chr('B')},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    PcKeyboard keyboard;
    EXPECT_EQ(altCode(keyboard, c.presses), c.key);
  }
}

TEST(PcKeyboard, AltCodeDigitsAreTakenAndANewAltOrALostKeyboardStartsAfresh) {
  PcKeyboard keyboard;
  EXPECT_TRUE(keyboard.press(alt(PcKey::kp6, "6")).taken);
  // Without this the first 6 would stay in front, and 667 would give 155 instead of 67, 'C'.
  keyboard.reset();
  keyboard.press(alt(PcKey::kp6));
  keyboard.press(alt(PcKey::kp7));
  EXPECT_EQ(keyboard.altReleased(), chr('C'));
  // Letting Alt go also clears the digits, so a second release finds nothing to type.
  EXPECT_EQ(keyboard.altReleased(), std::nullopt) << "a code is typed once";

  // A digit is pending when the second reset comes, and the release after it must type nothing.
  keyboard.reset();
  keyboard.press(alt(PcKey::kp6));
  keyboard.reset();
  EXPECT_EQ(keyboard.altReleased(), std::nullopt);
}

TEST(PcKeyboard, WhichKeyAPressWas) {
  struct KeyCase {
    const char* what;
    PcKey place;
    char32_t character;
    PcKey key;
  };
  // A Latin letter goes by what the layout typed, so the Q place typing 'a' is the A key.
  // Otherwise the place decides, as for the Cyrillic letter on the C key. Only when the place is
  // none is the character looked up on a US keyboard, where '@' leads to the 2 key; if that fails
  // too, the result is none.
  const KeyCase cases[] = {
      {"a letter by the layout's letter", PcKey::q, U'a', PcKey::a},
      {"a letter of another script by its place", PcKey::c, U'\u0441', PcKey::c},
      {"a sign by its place", PcKey::bracketRight, U'+', PcKey::bracketRight},
      {"a digit by its place", PcKey::d2, U'\u00E9', PcKey::d2},
      {"the keypad by its place", PcKey::kp7, U'7', PcKey::kp7},
      {"no place: the US key of the sign", PcKey::none, U'-', PcKey::minus},
      {"no place: a shifted sign", PcKey::none, U'@', PcKey::d2},
      {"no place: a capital", PcKey::none, U'Z', PcKey::z},
      {"no place, no US key", PcKey::none, U'\u00E9', PcKey::none},
      {"nothing known", PcKey::none, 0, PcKey::none},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PcKeyboard::keyOf(c.place, c.character), c.key);
  }
}

}  // namespace
}  // namespace vellora
