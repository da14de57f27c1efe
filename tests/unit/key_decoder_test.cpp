/*
 * Feeds a KeyDecoder raw bytes and library key codes on a virtual clock and checks the keystrokes
 * it gives back, then checks the smaller functions around it, up to gameKey, which turns a
 * keystroke into the key the game reads. The decoder is driven through push, expire and take: push
 * hands it an item with its time, expire tells it how late it is with nothing more arrived, and
 * take removes finished keys. decode wraps that order of calls for the table-driven tests, while
 * the deadline, interrupt and clear tests make the calls themselves. No test sleeps, so the
 * results do not depend on the machine's speed.
 */
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support/key_print.h"
#include "terminal/key_sequences.h"

namespace vellora::terminal {

// Keystrokes as failure messages show them: "PcKey 29 +ctrl", "U+00E9 +alt", "unknown".
void PrintTo(const Keystroke& keystroke, std::ostream* os) {
  // known() is asked first because an unknown keystroke has neither a key nor a character worth
  // printing; a key of none then means the keystroke is a typed character. std::dec puts the
  // stream back, since GoogleTest goes on writing to it.
  if (!keystroke.known()) {
    *os << "unknown";
  } else if (keystroke.key != PcKey::none) {
    *os << "PcKey " << static_cast<int>(keystroke.key) << modifierNames(keystroke.modifiers);
  } else {
    *os << "U+" << std::hex << static_cast<unsigned>(keystroke.character) << std::dec
        << modifierNames(keystroke.modifiers);
  }
}

namespace {

using namespace std::chrono_literals;
using Time = KeyDecoder::Time;

constexpr int kHomeCode = 0x106;  // key codes as the terminal library hands them over
constexpr int kF5Code = 0x10D;
constexpr int kKeypadZeroCode = 0x1F0;  // the keypad's 0 in application mode, which types a 0
// Left out of the decoder's map below, so it must come out as one unknown keystroke.
constexpr int kUnboundCode = 0x1FF;

Keystroke chr(char32_t c) {
  return Keystroke::typed(c);
}
Keystroke press(PcKey key, PcModifiers modifiers = {}) {
  return Keystroke::pressed(key, modifiers);
}
Keystroke ctrl(PcKey key) {
  return press(key, {.ctrl = true});
}
Keystroke alt(char32_t c) {
  return Keystroke::typed(c, {.alt = true});
}
const Keystroke kEsc = press(PcKey::esc);
const Keystroke kEnter = press(PcKey::enter);
const Keystroke kUnknown = Keystroke::unknown();

// What arrives, and when (milliseconds on a virtual clock).
struct Arrival {
  int at_ms;
  std::vector<RawInput> items;
  // The reader goes on to the next arrival without finding the input empty: it arrived together
  // with this one, but the reader handed keys to the game in between, up to the next one's time.
  bool read_on = false;
};
constexpr bool kReadOn = true;

// Takes a std::string rather than a C string so that a NUL can be among the bytes. The cast keeps
// bytes above 0x7F in the range 128 to 255 where char is signed.
std::vector<RawInput> bytes(const std::string& text) {
  std::vector<RawInput> items;
  for (const char c : text) {
    items.push_back(RawInput::byte(static_cast<std::uint8_t>(c)));
  }
  return items;
}

Time at(int ms) {
  return Time{} + std::chrono::milliseconds(ms);
}

// Drives the decoder as the terminal does: items that arrive together are pushed with their time,
// then the decoder is told that nothing more came by then (unless the reader reads on); a wait for
// the rest of a key ends at its deadline when nothing arrives before. At the end the input falls
// silent.
std::vector<Keystroke> decode(KeyDecoder& decoder, const std::vector<Arrival>& arrivals) {
  std::vector<Keystroke> keys;
  const auto collect = [&] {
    while (const std::optional<Keystroke> key = decoder.take()) {
      keys.push_back(*key);
    }
  };
  bool reading_on = false;
  for (const Arrival& arrival : arrivals) {
    // Plays the silence before this arrival: a key whose deadline has passed ends first. With 0xC3
    // at 0 ms the deadline is 25 ms, so 0xA9 at 24 ms completes U+00E9, while at 26 ms both bytes
    // become unknown. After a read-on arrival the step is skipped, because the bytes were already
    // waiting in the input and only the reader was late; there 0xA9 still completes the character
    // at 50 ms.
    if (const std::optional<Time> deadline = decoder.deadline();
        !reading_on && deadline && *deadline < at(arrival.at_ms)) {
      decoder.expire(*deadline);
    }
    for (const RawInput& item : arrival.items) {
      decoder.push(item, at(arrival.at_ms));
    }
    // Ends a lone Esc, whose deadline is its own arrival time, but leaves a begun sequence
    // waiting, since its deadline lies 25 ms later. Skipped when the reader reads on, so that an
    // Esc can still be joined by the rest of its sequence.
    if (!arrival.read_on) {
      decoder.expire(at(arrival.at_ms));
    }
    reading_on = arrival.read_on;
    collect();
  }
  // No arrival is left to end a pending key, so its own deadline does.
  if (const std::optional<Time> deadline = decoder.deadline()) {
    decoder.expire(*deadline);
  }
  collect();
  EXPECT_FALSE(decoder.deadline()) << "a key still waits for more after the input fell silent";
  return keys;
}

// Runs the decoder under a UTF-8 locale, which the multibyte cases need. GoogleTest makes a new
// fixture for each test, so no decoder state passes from one test to another; inside a test, the
// loops over cases call clear() or leave nothing pending. decoder_ is constructed before SetUp
// runs, so the locale is not yet switched at that point.
class KeyDecoderTest : public testing::Test {
 protected:
  void SetUp() override {
    // Asked for before the switch and copied into a string, because a later setlocale call may
    // overwrite the text its result points to.
    previous_locale_ = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  }
  // The locale belongs to the whole process, so tests that run afterwards would otherwise inherit
  // this one.
  void TearDown() override { std::setlocale(LC_CTYPE, previous_locale_.c_str()); }

  KeyDecoder decoder_{
      {{kHomeCode, press(PcKey::home)}, {kF5Code, press(PcKey::f5)}, {kKeypadZeroCode, chr('0')}}};

 private:
  std::string previous_locale_;
};

TEST_F(KeyDecoderTest, DecodesWhatArrivesIntoWholeKeys) {
  struct Case {
    const char* what;
    std::vector<Arrival> input;
    std::vector<Keystroke> keys;
  };
  // With Esc [ the forty digits and the final 'z' make one unknown keystroke; with Esc O the
  // digits are swallowed and Alt-O remains.
  const std::string forty_digits(40, '1');
  // Times are milliseconds, and a begun sequence or character waits 25 ms from its latest byte:
  // pieces at 0, 20 and 40 still make one key, a gap of 26 splits it. Literals are broken after
  // \x1b where a hex digit follows, as in "\x1b" "a", because the escape would otherwise take that
  // digit in.
  const Case cases[] = {
      {"plain characters and control codes",
       {{0, bytes(std::string("a\r\n\t\0\x03", 6))}},
       {chr('a'), kEnter, ctrl(PcKey::j), press(PcKey::tab), ctrl(PcKey::d2), ctrl(PcKey::c)}},
      {"Backspace as DEL and as ^H",
       {{0, bytes("\x7f\x08")}},
       {press(PcKey::backspace), press(PcKey::backspace)}},
      {"decoded key codes",
       {{0, {RawInput::keyCode(kHomeCode), RawInput::keyCode(kUnboundCode)}}},
       {press(PcKey::home), kUnknown}},

      // Esc: only what arrives with it belongs to it.
      {"lone Esc", {{0, bytes("\x1b")}, {100, bytes("z")}}, {kEsc, chr('z')}},
      {"Esc, then a letter a moment later", {{0, bytes("\x1b")}, {1, bytes("a")}}, {kEsc, chr('a')}},
      {"Alt with a letter or a digit",
       {{0, bytes("\x1b"
                  "a\x1b"
                  "5")}},
       {alt('a'), alt('5')}},
      {"Esc before a punctuation mark or a control code swallows both",
       {{0, bytes("\x1b \x1b\r")}},
       {kUnknown, kUnknown}},
      {"two Esc in a row", {{0, bytes("\x1b\x1b")}}, {kEsc, kEsc}},
      {"Esc before a decoded key is Alt with it",
       {{0,
         {RawInput::byte(27), RawInput::keyCode(kF5Code), RawInput::byte(27), RawInput::keyCode(kHomeCode)}}},
       {press(PcKey::f5, {.alt = true}), press(PcKey::home, {.alt = true})}},
      {"Esc before a decoded code that types a character",
       {{0, {RawInput::byte(27), RawInput::keyCode(kKeypadZeroCode), RawInput::keyCode(kKeypadZeroCode)}}},
       {kUnknown, chr('0')}},
      {"Alt with a character beyond ASCII", {{0, bytes("\x1b\xc3\xa9z")}}, {kUnknown, chr('z')}},

      // Sequences the terminal library does not know: one unknown keystroke each.
      {"control sequence", {{0, bytes("\x1b[99;9z")}}, {kUnknown}},
      {"rxvt's '$' ends a sequence", {{0, bytes("\x1b[2$z")}}, {kUnknown, chr('z')}},
      {"control sequence in pieces",
       {{0, bytes("\x1b[12")}, {20, bytes("3;4")}, {40, bytes("~z")}},
       {kUnknown, chr('z')}},
      {"control sequence cut short by silence",
       {{0, bytes("\x1b[12")}, {26, bytes("3~")}},
       {kUnknown, chr('3'), chr('~')}},
      {"control sequence cut short by a control code", {{0, bytes("\x1b[1\r")}}, {kUnknown, kEnter}},
      {"control sequence cut short by a decoded key",
       {{0, {RawInput::byte(27), RawInput::byte('['), RawInput::keyCode(kHomeCode)}}},
       {kUnknown, press(PcKey::home)}},
      {"Esc [ alone", {{0, bytes("\x1b[")}}, {kUnknown}},
      {"a sequence longer than any key's is swallowed whole",
       {{0, bytes("\x1b[" + forty_digits + "z")}, {10, bytes("\x1bO" + forty_digits)}},
       {kUnknown, alt('O')}},
      {"the Linux console's function keys", {{0, bytes("\x1b[[Az")}}, {kUnknown, chr('z')}},
      {"Esc [ [ before a digit", {{0, bytes("\x1b[[1")}}, {kUnknown, chr('1')}},
      {"SS3 sequence", {{0, bytes("\x1bOz\x1bO5Pq")}}, {kUnknown, kUnknown, chr('q')}},
      {"Esc O alone is Alt-O", {{0, bytes("\x1bO")}, {100, bytes("z")}}, {alt('O'), chr('z')}},
      {"Esc O before a control code", {{0, bytes("\x1bO\r")}}, {alt('O'), kEnter}},
      {"SS3 digits cut short by a decoded key",
       {{0, {RawInput::byte(27), RawInput::byte('O'), RawInput::byte('5'), RawInput::keyCode(kHomeCode)}}},
       {kUnknown, press(PcKey::home)}},
      {"SS3 digits cut short by silence", {{0, bytes("\x1bO5")}, {30, bytes("z")}}, {alt('O'), chr('z')}},

      // What arrived together stays together, however long the reader takes between its items.
      {"an unknown sequence after an unfinished character",
       {{0, bytes("5")}, {10, bytes("\xc3")}, {15, bytes("\x1b"), kReadOn}, {60, bytes("[200~z")}},
       {chr('5'), kUnknown, kUnknown, chr('z')}},
      {"a sequence broken by a byte after an unfinished character",
       {{0, bytes("5")},
        {10, bytes("\xc3")},
        {15, bytes("\x1b"), kReadOn},
        {60, bytes("[99")},
        {70, bytes("\xbb")}},
       {chr('5'), kUnknown, kUnknown, kUnknown}},
      {"noise: sequences after bytes that start no character",
       {{0, bytes("\xff\x1b"), kReadOn},
        {40, bytes("[4")},
        {100, bytes("\xfe\x1b"), kReadOn},
        {140, bytes("O9")},
        {200, bytes("\x80\x1b"), kReadOn},
        {240, bytes("[1;")}},
       {kUnknown, kUnknown, kUnknown, alt('O'), kUnknown, kUnknown}},
      {"a character finished after the reader's pause",
       {{0, bytes("\xff\xc3"), kReadOn}, {50, bytes("\xa9")}},
       {kUnknown, chr(U'\u00E9')}},
      {"a lone Esc after the reader's pause is still the Esc key",
       {{0, bytes("\xff"), kReadOn}, {50, bytes("\x1b")}, {60, bytes("z")}},
       {kUnknown, kEsc, chr('z')}},

      // Characters of the locale's multibyte encoding.
      {"UTF-8 characters of the code page",
       {{0, bytes("é░ñ£")}},
       {chr(U'\u00E9'), chr(U'\u2591'), chr(U'\u00F1'), chr(U'\u00A3')}},
      {"UTF-8 character in pieces", {{0, bytes("\xc3")}, {24, bytes("\xa9")}}, {chr(U'\u00E9')}},
      {"UTF-8 character cut short by silence",
       {{0, bytes("\xc3")}, {26, bytes("\xa9")}},
       {kUnknown, kUnknown}},
      {"UTF-8 character cut short by a plain byte", {{0, bytes("\xe2\x96z")}}, {kUnknown, chr('z')}},
      {"UTF-8 character cut short by the start of another",
       {{0, bytes("\xc3\xe2\x96\x91")}},
       {kUnknown, chr(U'\u2591')}},
      {"a character is typed whether or not the code page has it", {{0, bytes("€")}}, {chr(U'\u20AC')}},
      {"byte that no UTF-8 character starts with", {{0, bytes("\xff\x80z")}}, {kUnknown, kUnknown, chr('z')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops what a failed case may have left behind, so that it cannot spoil the next one.
    decoder_.clear();
    EXPECT_EQ(decode(decoder_, c.input), c.keys);
  }
}

TEST_F(KeyDecoderTest, DeadlineIsWhenAKeyEndsWithoutMoreInput) {
  EXPECT_FALSE(decoder_.deadline());
  decoder_.push(RawInput::byte(27), at(5));
  EXPECT_EQ(decoder_.deadline(), at(5)) << "a lone Esc waits for nothing that comes later";
  decoder_.push(RawInput::byte('['), at(5));
  // The bracket turns the Esc into a sequence that may go on, so the deadline moves from 5 to 5 +
  // 25 = 30. The '1' at 20 restarts the wait and moves it to 45.
  EXPECT_EQ(decoder_.deadline(), at(30));
  decoder_.push(RawInput::byte('1'), at(20));
  EXPECT_EQ(decoder_.deadline(), at(45));
  // One millisecond early must change nothing; the deadline itself already counts as expired.
  decoder_.expire(at(44));
  EXPECT_FALSE(decoder_.keyReady());
  decoder_.expire(at(45));
  EXPECT_EQ(decoder_.take(), kUnknown);
  EXPECT_FALSE(decoder_.deadline());
  EXPECT_FALSE(decoder_.take());
}

TEST_F(KeyDecoderTest, InterruptionEndsTheKeyBegunAsAnotherKeyWould) {
  struct Case {
    const char* typed;
    Keystroke keystroke;
  };
  // Esc O 5 is unknown here, as it is when a decoded key cuts it short, whereas silence after the
  // same bytes gives Alt-O. Esc O without a digit is Alt-O either way.
  const Case cases[] = {
      {"\x1b", kEsc}, {"\x1b[1", kUnknown}, {"\x1bO", alt('O')}, {"\x1bO5", kUnknown}, {"\xc3", kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    for (const RawInput& item : bytes(c.typed)) {
      decoder_.push(item, at(0));
    }
    decoder_.interrupt();
    EXPECT_EQ(decoder_.take(), c.keystroke);
    EXPECT_FALSE(decoder_.deadline());
  }
  // Also shows that the last case left no second keystroke in the queue, since take() above
  // removed just one.
  decoder_.interrupt();
  EXPECT_FALSE(decoder_.take()) << "nothing begun, nothing to end";
}

TEST_F(KeyDecoderTest, ClearForgetsTheKeysDecodedAndTheKeyBegun) {
  // Leaves two finished keys in the queue and a sequence still open, so clear() has both kinds of
  // state to drop.
  for (const RawInput& item : bytes("ab\x1b[1")) {
    decoder_.push(item, at(0));
  }
  decoder_.clear();
  EXPECT_FALSE(decoder_.take());
  EXPECT_FALSE(decoder_.deadline());
  // Had the open Esc [ 1 survived, this 'z' would have ended it and come out as an unknown
  // keystroke.
  decoder_.push(RawInput::byte('z'), at(1));
  EXPECT_EQ(decoder_.take(), chr('z'));
}

// The table is taught to the terminal library, which then hands over key codes; a sequence it could
// not learn arrives as bytes. Either way it must be one keystroke, never characters in the answer.
TEST_F(KeyDecoderTest, EveryCommonSequenceIsOneKeyEvenAsBytes) {
  std::set<std::string_view> seen;
  for (const KeySequence& sequence : commonKeySequences()) {
    const std::string text(sequence.bytes);
    SCOPED_TRACE(text.substr(1));
    EXPECT_TRUE(seen.insert(sequence.bytes).second) << "listed twice";
    // Two bytes of introducer and at least one more; a bare Esc [ or Esc O could not be told from
    // the start of a longer sequence.
    ASSERT_GE(text.size(), 3u);
    EXPECT_TRUE(text.starts_with("\x1b[") || text.starts_with("\x1bO"));
    EXPECT_TRUE(sequence.keystroke.known());
    decoder_.clear();
    // The 'z' marks where the sequence must end: a decoder that stopped too early would let some
    // of its bytes through as characters, and one that read too far would swallow the 'z'. The
    // table's own keystroke is not expected, because as bytes the sequence is merely recognised as
    // one key.
    EXPECT_EQ(decode(decoder_, {{0, bytes(text + "z")}}), (std::vector<Keystroke>{kUnknown, chr('z')}));
  }
}

TEST(KeystrokeOfByte, ControlCodesAreTheCtrlKeysThatMakeThem) {
  struct Case {
    // An int, so that the trace below prints a number; a std::uint8_t would be streamed as a
    // character.
    int byte;
    Keystroke keystroke;
  };
  // Carriage return, 13, is Enter, while line feed, 10, stays Ctrl-J. 0x80 is no whole character
  // in UTF-8 and has no key of its own.
  const Case cases[] = {
      {0, ctrl(PcKey::d2)},
      {1, ctrl(PcKey::a)},
      {3, ctrl(PcKey::c)},
      {8, press(PcKey::backspace)},  // what many terminals send for Backspace
      {9, press(PcKey::tab)},
      {10, ctrl(PcKey::j)},
      {13, kEnter},
      {26, ctrl(PcKey::z)},
      {27, kEsc},
      {28, ctrl(PcKey::backslash)},
      {29, ctrl(PcKey::bracketRight)},
      {30, ctrl(PcKey::d6)},
      {31, ctrl(PcKey::minus)},
      {' ', chr(' ')},
      {'A', chr('A')},
      {'~', chr('~')},
      {127, press(PcKey::backspace)},
      {0x80, kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byte);
    EXPECT_EQ(keystrokeOfByte(static_cast<std::uint8_t>(c.byte)), c.keystroke);
  }
}

TEST(XtermModifiers, ShiftAltCtrlAndMetaAsAlt) {
  struct Case {
    int parameter;
    PcModifiers modifiers;
  };
  // The parameter is 1 plus a sum of bits: Shift 1, Alt 2, Ctrl 4, Meta 8. So 6 is 1 + 1 + 4,
  // Shift with Ctrl, and 9 is 1 + 8, Meta alone, which counts as Alt.
  const Case cases[] = {
      {1, {}},
      {2, {.shift = true}},
      {3, {.alt = true}},
      {4, {.shift = true, .alt = true}},
      {5, {.ctrl = true}},
      {6, {.shift = true, .ctrl = true}},
      {7, {.ctrl = true, .alt = true}},
      {8, {.shift = true, .ctrl = true, .alt = true}},
      {9, {.alt = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameter);
    EXPECT_EQ(xtermModifiers(c.parameter), c.modifiers);
  }
}

// What the game gets is the PC keyboard's verdict, so these compare with its keys rather than
// restate them.
TEST(GameKey, KeysGoThroughThePcKeyboardAndCharactersThroughTheCodePage) {
  struct Through {
    Keystroke keystroke;
    PcPress press;
  };
  // Alt with 'x' and with 'X' must both give the X key without Shift: the letter's case picks the
  // same key and adds no modifier.
  const Through through[] = {
      {ctrl(PcKey::c), {.key = PcKey::c, .modifiers = {.ctrl = true}}},
      {press(PcKey::left, {.shift = true, .ctrl = true}),
       {.key = PcKey::left, .modifiers = {.shift = true, .ctrl = true}}},
      {press(PcKey::f5, {.alt = true}), {.key = PcKey::f5, .modifiers = {.alt = true}}},
      {press(PcKey::kpEnter), {.key = PcKey::kpEnter}},
      {alt('x'), {.key = PcKey::x, .modifiers = {.alt = true}}},  // the key that types the character
      {alt('X'), {.key = PcKey::x, .modifiers = {.alt = true}}},
      {alt('7'), {.key = PcKey::d7, .modifiers = {.alt = true}}},
  };
  for (const Through& t : through) {
    SCOPED_TRACE(testing::PrintToString(t.keystroke));
    // Made anew for each case, so nothing held from an earlier press can influence the key it
    // gives.
    PcKeyboard keyboard;
    const PcKeys keys = keyboard.press(t.press);
    ASSERT_EQ(keys.keys.size(), 1u);
    EXPECT_EQ(gameKey(t.keystroke), keys.keys.front());
  }

  struct Case {
    const char* what;
    Keystroke keystroke;
    Key key;
  };
  // These expect fixed keys, since no press of the PC keyboard gives the answer. U+00E9 is 0x82 in
  // code page 437, while the euro sign is not in it; the decoder still reports that one as typed,
  // and it becomes unknown only here.
  const Case cases[] = {
      {"a character of the code page", chr(U'\u00E9'), Key::chr(0x82)},
      {"a character it lacks", chr(U'\u20AC'), Key::of(KeyKind::unknown)},
      {"input that names no key", kUnknown, Key::of(KeyKind::unknown)},
      // The terminal has taken these from the input: the game refuses them.
      {"a key the PC gives nothing for", ctrl(PcKey::d1), Key::of(KeyKind::unknown)},
      {"Alt with a keypad digit, a code that no release of Alt ends", press(PcKey::kp5, {.alt = true}),
       Key::of(KeyKind::unknown)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(gameKey(c.keystroke), c.key);
  }
}

}  // namespace
}  // namespace vellora::terminal
