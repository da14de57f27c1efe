/*
 * Feeds the key decoder raw bytes and ready-made key codes on a virtual clock, and checks which
 * keys come out and when an unfinished key is given up. Most cases go through one driver that
 * plays the terminal's part: it ends overdue waits, pushes what arrived, reports that the input is
 * empty and takes the finished keys. Other tests call the decoder directly to pin down its
 * deadline, interruption and clearing. The fixture's decoder is shared by the cases of a test, and
 * its locale is set to UTF-8 because multibyte characters are read by the locale's encoding.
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

namespace {

using namespace std::chrono_literals;
using Time = KeyDecoder::Time;

constexpr int kHomeCode = 0x106;  // key codes as the terminal library hands them over
constexpr int kF5Code = 0x10D;
// Left out of the fixture's table on purpose, so it must decode to the unknown key.
constexpr int kUnboundCode = 0x1FF;

// Takes an int so that character literals and codes above 127, such as 0x82, can be written
// without a cast at each use.
Key chr(int code) {
  return Key::chr(static_cast<std::uint8_t>(code));
}
Key of(KeyKind kind, int code = 0) {
  return Key::of(kind, static_cast<std::uint8_t>(code));
}
const Key kEsc = chr(27);
const Key kUnknown = of(KeyKind::unknown);

// What arrives, and when (milliseconds on a virtual clock).
struct Arrival {
  // Counted from the start of the case, not from the previous arrival.
  int at_ms;
  std::vector<RawInput> items;
  // The reader goes on to the next arrival without finding the input empty: it arrived together
  // with this one, but the reader handed keys to the game in between, up to the next one's time.
  bool read_on = false;
};
// Gives the bare `true` in the case tables a readable name.
constexpr bool kReadOn = true;

std::vector<RawInput> bytes(const std::string& text) {
  std::vector<RawInput> items;
  for (const char c : text) {
    // The cast keeps bytes above 127 positive where char is signed: "\xc3" becomes 195, not -61.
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
std::vector<Key> decode(KeyDecoder& decoder, const std::vector<Arrival>& arrivals) {
  // Keys are gathered over the whole run, so a case compares their order but not the moment at
  // which each one was ready.
  std::vector<Key> keys;
  const auto collect = [&] {
    while (const std::optional<Key> key = decoder.take()) {
      keys.push_back(*key);
    }
  };
  bool reading_on = false;
  for (const Arrival& arrival : arrivals) {
    // A deadline that passed before this arrival ends the key first, at the deadline's own time.
    // An arrival exactly on the deadline is still pushed first. While the reader reads on, it has
    // not seen the input empty, so no wait may end here, however late the next items are handled.
    if (const std::optional<Time> deadline = decoder.deadline();
        !reading_on && deadline && *deadline < at(arrival.at_ms)) {
      decoder.expire(*deadline);
    }
    for (const RawInput& item : arrival.items) {
      decoder.push(item, at(arrival.at_ms));
    }
    if (!arrival.read_on) {
      // This ends a lone Esc at once, because its deadline is its own arrival time. A key whose
      // deadline lies later survives the call and can be continued by the next arrival.
      decoder.expire(at(arrival.at_ms));
    }
    reading_on = arrival.read_on;
    collect();
  }
  // Stands for the final silence: whatever is still unfinished ends at its deadline, after which
  // no deadline may remain.
  if (const std::optional<Time> deadline = decoder.deadline()) {
    decoder.expire(*deadline);
  }
  collect();
  EXPECT_FALSE(decoder.deadline()) << "a key still waits for more after the input fell silent";
  return keys;
}

class KeyDecoderTest : public testing::Test {
 protected:
  void SetUp() override {
    // A null locale only asks for the current name. The returned string may be overwritten by the
    // next setlocale call, so it is copied before the locale is changed.
    previous_locale_ = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  }
  void TearDown() override { std::setlocale(LC_CTYPE, previous_locale_.c_str()); }

  // Only these two key codes are known to the decoder.
  KeyDecoder decoder_{{{kHomeCode, of(KeyKind::home)}, {kF5Code, of(KeyKind::function, 5)}}};

 private:
  std::string previous_locale_;
};

TEST_F(KeyDecoderTest, DecodesWhatArrivesIntoWholeKeys) {
  struct Case {
    const char* what;
    std::vector<Arrival> input;
    std::vector<Key> keys;
  };
  // Far more parameter digits than a real key sends, to show that the excess does not spill out as
  // typed characters.
  const std::string forty_digits(40, '1');
  // Times near 25 ms matter, since a begun sequence or character waits that long after its last
  // byte: a continuation at 24 still joins, one at 26 comes too late. The pieces at 0, 20 and 40
  // form one key because each restarts the wait. Literals are split after "\x1b" where a hex digit
  // follows, as the escape would otherwise absorb it, and the first string is given its length of
  // 6 so that its NUL byte is kept.
  const Case cases[] = {
      {"plain characters and control codes",
       {{0, bytes(std::string("a\r\n\t\0\x03", 6))}},
       {chr('a'), chr(13), chr(10), chr(9), chr(0), chr(3)}},
      {"Backspace as DEL and as ^H",
       {{0, bytes("\x7f\x08")}},
       {of(KeyKind::backspace), of(KeyKind::backspace)}},
      {"decoded key codes",
       {{0, {RawInput::keyCode(kHomeCode), RawInput::keyCode(kUnboundCode)}}},
       {of(KeyKind::home), kUnknown}},

      // Esc: only what arrives with it belongs to it.
      {"lone Esc", {{0, bytes("\x1b")}, {100, bytes("z")}}, {kEsc, chr('z')}},
      {"Esc, then a letter a moment later", {{0, bytes("\x1b")}, {1, bytes("a")}}, {kEsc, chr('a')}},
      {"Alt with a letter or a digit",
       {{0, bytes("\x1b"
                  "a\x1b"
                  "5")}},
       {of(KeyKind::alt, 'a'), of(KeyKind::alt, '5')}},
      {"Esc before a punctuation mark or a control code swallows both",
       {{0, bytes("\x1b \x1b\r")}},
       {kUnknown, kUnknown}},
      {"two Esc in a row", {{0, bytes("\x1b\x1b")}}, {kEsc, kEsc}},
      {"Esc before a function key is Alt with it",
       {{0, {RawInput::byte(27), RawInput::keyCode(kF5Code)}}},
       {of(KeyKind::modifiedFunction, 5)}},
      {"Esc before another decoded key",
       {{0, {RawInput::byte(27), RawInput::keyCode(kHomeCode)}}},
       {kUnknown}},
      {"Alt with a character beyond ASCII", {{0, bytes("\x1b\xc3\xa9z")}}, {kUnknown, chr('z')}},

      // Sequences the terminal library does not know: one unknown key each.
      {"control sequence", {{0, bytes("\x1b[99;9z")}}, {kUnknown}},
      {"rxvt's '$' ends a sequence", {{0, bytes("\x1b[2$z")}}, {kUnknown, chr('z')}},
      {"control sequence in pieces",
       {{0, bytes("\x1b[12")}, {20, bytes("3;4")}, {40, bytes("~z")}},
       {kUnknown, chr('z')}},
      {"control sequence cut short by silence",
       {{0, bytes("\x1b[12")}, {26, bytes("3~")}},
       {kUnknown, chr('3'), chr('~')}},
      {"control sequence cut short by a control code", {{0, bytes("\x1b[1\r")}}, {kUnknown, chr(13)}},
      {"control sequence cut short by a decoded key",
       {{0, {RawInput::byte(27), RawInput::byte('['), RawInput::keyCode(kHomeCode)}}},
       {kUnknown, of(KeyKind::home)}},
      {"Esc [ alone", {{0, bytes("\x1b[")}}, {kUnknown}},
      {"a sequence longer than any key's is swallowed whole",
       {{0, bytes("\x1b[" + forty_digits + "z")}, {10, bytes("\x1bO" + forty_digits)}},
       {kUnknown, of(KeyKind::alt, 'O')}},
      {"the Linux console's function keys", {{0, bytes("\x1b[[Az")}}, {kUnknown, chr('z')}},
      {"Esc [ [ before a digit", {{0, bytes("\x1b[[1")}}, {kUnknown, chr('1')}},
      {"SS3 sequence", {{0, bytes("\x1bOz\x1bO5Pq")}}, {kUnknown, kUnknown, chr('q')}},
      {"Esc O alone is Alt-O", {{0, bytes("\x1bO")}, {100, bytes("z")}}, {of(KeyKind::alt, 'O'), chr('z')}},
      {"Esc O before a control code", {{0, bytes("\x1bO\r")}}, {of(KeyKind::alt, 'O'), chr(13)}},
      {"SS3 digits cut short by a decoded key",
       {{0, {RawInput::byte(27), RawInput::byte('O'), RawInput::byte('5'), RawInput::keyCode(kHomeCode)}}},
       {kUnknown, of(KeyKind::home)}},
      {"SS3 digits cut short by silence",
       {{0, bytes("\x1bO5")}, {30, bytes("z")}},
       {of(KeyKind::alt, 'O'), chr('z')}},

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
       {kUnknown, kUnknown, kUnknown, of(KeyKind::alt, 'O'), kUnknown, kUnknown}},
      {"a character finished after the reader's pause",
       {{0, bytes("\xff\xc3"), kReadOn}, {50, bytes("\xa9")}},
       {kUnknown, chr(0x82)}},
      {"a lone Esc after the reader's pause is still the Esc key",
       {{0, bytes("\xff"), kReadOn}, {50, bytes("\x1b")}, {60, bytes("z")}},
       {kUnknown, kEsc, chr('z')}},

      // Characters of the locale's multibyte encoding.
      {"UTF-8 characters of the code page",
       {{0, bytes("é░ñ£")}},
       {chr(0x82), chr(0xB0), chr(0xA4), chr(0x9C)}},
      {"UTF-8 character in pieces", {{0, bytes("\xc3")}, {24, bytes("\xa9")}}, {chr(0x82)}},
      {"UTF-8 character cut short by silence",
       {{0, bytes("\xc3")}, {26, bytes("\xa9")}},
       {kUnknown, kUnknown}},
      {"UTF-8 character cut short by a plain byte", {{0, bytes("\xe2\x96z")}}, {kUnknown, chr('z')}},
      {"UTF-8 character cut short by the start of another",
       {{0, bytes("\xc3\xe2\x96\x91")}},
       {kUnknown, chr(0xB0)}},
      {"UTF-8 character outside the code page", {{0, bytes("€")}}, {kUnknown}},
      {"byte that no UTF-8 character starts with", {{0, bytes("\xff\x80z")}}, {kUnknown, kUnknown, chr('z')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops whatever a failed case may have left behind, so that it cannot disturb the next one.
    decoder_.clear();
    EXPECT_EQ(decode(decoder_, c.input), c.keys);
  }
}

TEST_F(KeyDecoderTest, DeadlineIsWhenAKeyEndsWithoutMoreInput) {
  EXPECT_FALSE(decoder_.deadline());
  decoder_.push(RawInput::byte(27), at(5));
  // The deadline equals the arrival time, so the first expiry at that time makes it the Esc key,
  // while items pushed before that can still join it.
  EXPECT_EQ(decoder_.deadline(), at(5)) << "a lone Esc waits for nothing that comes later";
  decoder_.push(RawInput::byte('['), at(5));
  // The '[' turns the lone Esc into a sequence that may continue: 5 + 25 = 30.
  EXPECT_EQ(decoder_.deadline(), at(30));
  decoder_.push(RawInput::byte('1'), at(20));
  // Each further byte restarts the wait from its own time: 20 + 25 = 45, not 30.
  EXPECT_EQ(decoder_.deadline(), at(45));
  // One millisecond early must change nothing; the expiry at 45 shows that the deadline itself
  // already counts as reached.
  decoder_.expire(at(44));
  EXPECT_FALSE(decoder_.keyReady());
  decoder_.expire(at(45));
  EXPECT_EQ(decoder_.take(), kUnknown);
  EXPECT_FALSE(decoder_.deadline());
  // The cut-off sequence gives exactly one key; its bytes do not follow as characters.
  EXPECT_FALSE(decoder_.take());
}

TEST_F(KeyDecoderTest, InterruptionEndsTheKeyBegunAsAnotherKeyWould) {
  struct Case {
    const char* typed;
    Key key;
  };
  // An interruption differs from silence for Esc O followed by a digit: here it gives the unknown
  // key, as when a decoded key cuts it short, whereas silence gives Alt-O.
  const Case cases[] = {
      {"\x1b", kEsc},       {"\x1b[1", kUnknown}, {"\x1bO", of(KeyKind::alt, 'O')},
      {"\x1bO5", kUnknown}, {"\xc3", kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    for (const RawInput& item : bytes(c.typed)) {
      decoder_.push(item, at(0));
    }
    // No time is passed: the key ends at once, although at time 0 most of these would still be
    // waiting.
    decoder_.interrupt();
    EXPECT_EQ(decoder_.take(), c.key);
    EXPECT_FALSE(decoder_.deadline());
  }
  // With nothing begun, an interruption must not produce a key of its own.
  decoder_.interrupt();
  EXPECT_FALSE(decoder_.take()) << "nothing begun, nothing to end";
}

TEST_F(KeyDecoderTest, ClearForgetsTheKeysDecodedAndTheKeyBegun) {
  // Leaves two finished keys waiting to be taken and a third one half read, so that clearing has
  // both kinds to drop.
  for (const RawInput& item : bytes("ab\x1b[1")) {
    decoder_.push(item, at(0));
  }
  decoder_.clear();
  EXPECT_FALSE(decoder_.take());
  EXPECT_FALSE(decoder_.deadline());
  // 'z' would be a valid last byte for the sequence begun above, so getting it back as a plain
  // character proves that the sequence was forgotten.
  decoder_.push(RawInput::byte('z'), at(1));
  EXPECT_EQ(decoder_.take(), chr('z'));
}

// The table is taught to the terminal library, which then hands over key codes; a sequence it could
// not learn arrives as bytes. Either way it must be one key, never characters in the answer.
TEST_F(KeyDecoderTest, EveryCommonSequenceIsOneKeyEvenAsBytes) {
  // Holds views, not copies, so the table's bytes must stay alive for the whole loop.
  std::set<std::string_view> seen;
  for (const KeySequence& sequence : commonKeySequences()) {
    const std::string text(sequence.bytes);
    // The leading Esc is left out of the trace so that a failure message does not send a control
    // sequence to the terminal.
    SCOPED_TRACE(text.substr(1));
    EXPECT_TRUE(seen.insert(sequence.bytes).second) << "listed twice";
    // Esc, the introducer and at least one more byte; anything shorter could be an Alt key or an
    // unfinished sequence.
    ASSERT_GE(text.size(), 3u);
    EXPECT_TRUE(text.starts_with("\x1b[") || text.starts_with("\x1bO"));
    decoder_.clear();
    // The extra 'z' checks where the sequence ends. Ending too early would let its remaining bytes
    // through as characters, and ending too late would swallow the 'z'.
    EXPECT_EQ(decode(decoder_, {{0, bytes(text + "z")}}), (std::vector<Key>{kUnknown, chr('z')}));
  }
}

TEST(KeyForModifier, ShiftIsThePlainKeyCtrlItsCtrlFormAltNone) {
  struct Case {
    int modifier;
    KeyKind kind;
  };
  // The modifier is 1 plus a sum of bits: Shift 1, Alt 2, Ctrl 4. So 2 is Shift and stays the
  // plain key, 5 is Ctrl, and 6 is Ctrl with Shift and counts as Ctrl. The values 3, 4, 7 and 8
  // contain Alt and give the unknown key, as does 9, which lies beyond these three bits.
  const Case cases[] = {
      {1, KeyKind::left},    {2, KeyKind::left},     {3, KeyKind::unknown},
      {4, KeyKind::unknown}, {5, KeyKind::ctrlLeft}, {6, KeyKind::ctrlLeft},
      {7, KeyKind::unknown}, {8, KeyKind::unknown},  {9, KeyKind::unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modifier);
    EXPECT_EQ(keyForModifier(c.modifier, KeyKind::left, KeyKind::ctrlLeft), Key::of(c.kind));
  }
}

}  // namespace
}  // namespace vellora::terminal
