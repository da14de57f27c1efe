/*
 * Feeds scripted keys to the console's readLine and checks the line it returns, the bells, the
 * cells on the screen and the cursor. Small builders turn text, key kinds and raw codes into one
 * key list, which a test console plays back. Its key source records the screen at each wait,
 * before the key is delivered, so a test can see what one key did before the next was read. A
 * script has to finish with something that ends readLine: code 13, the keypad Enter, Ctrl-C, or
 * running out of keys, which raises an error.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "support/fakes.h"

namespace vellora {
namespace {

using Keys = std::vector<Key>;

// The left operand is taken by value, so a chain of builders passes one growing list along and
// leaves named operands such as kEnter unchanged. The order of the operands is the order of the
// key presses.
Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Gives one character key per byte and adds no Enter, so a script that should finish the line
// needs kEnter after it.
Keys typed(std::string_view text) {
  Keys keys;
  for (const char c : text) {
    // Where char is signed, the byte 0xE0 would be -32; the cast makes it 224.
    keys.push_back(Key::chr(static_cast<std::uint8_t>(c)));
  }
  return keys;
}

// The keys carry a kind and nothing else. A test that needs a particular function key builds it
// itself, as Key::of(K::function, 1).
Keys pressed(std::initializer_list<KeyKind> kinds) {
  Keys keys;
  for (const KeyKind kind : kinds) {
    keys.push_back(Key::of(kind));
  }
  return keys;
}

// Control keys arrive as character codes, so they are written here by number: 3 is Ctrl-C, 27 is
// Esc. Values have to lie in 0 to 255, as the cast would turn 256 into 0.
Keys codes(std::initializer_list<int> values) {
  Keys keys;
  for (const int value : values) {
    keys.push_back(Key::chr(static_cast<std::uint8_t>(value)));
  }
  return keys;
}

// A list of one key, so that it can be joined to a script with +. The keypad's Enter is a
// different key, KeyKind::enter, and has its own case below.
const Keys kEnter = codes({13});

std::string repeated(char c, std::size_t count) {
  // Parentheses are needed: with braces the string would be built from a list of two characters.
  return std::string(count, c);
}

// Keys from a script that also note, at every wait, what the screen showed: where the screen cursor
// stood, its shape, and whether the screen had been handed to the terminal just before.
class WatchingKeys : public test::ScriptedKeys {
 public:
  // The state one wait found. With one wait per key, entry i shows the result of keys 0 to i - 1.
  struct Seen {
    CursorPos cursor;
    bool shown = false;
    bool insert_shape = false;
    bool presented = false;
  };

  // The snapshot is taken before the base class hands over the key, so it cannot include that
  // key's own effect.
  Key waitKey() override {
    // Nothing is recorded until both pointers are set, which WatchedConsole does once the screen
    // is initialised.
    if (screen != nullptr && display != nullptr) {
      seen.push_back(Seen{screen->getCursor(), screen->cursorShown(), screen->cursorInsertMode(),
                          display->presents > presents_});
      // Moving the mark forward makes the next comparison cover just the time between two waits: a
      // count going from 2 to 3 gives true, and if it is still 3 at the following wait, false.
      presents_ = display->presents;
    }
    return ScriptedKeys::waitKey();
  }

  // Both pointers are borrowed from the console that owns these keys and have to stay valid while
  // keys are read.
  const TextScreen* screen = nullptr;
  const test::FakeDisplay* display = nullptr;
  // Grows over successive readLine calls on the same console; nothing here clears it.
  std::vector<Seen> seen;

 private:
  // The display's present count at the previous wait.
  int presents_ = 0;
};

// The base supplies the keys, display and console members. The tests build a new one for each
// case, so bells, snapshots and insert mode do not carry over.
struct WatchedConsole : test::ConsoleOn<WatchingKeys> {
  WatchedConsole() {
    console.initScreen();
    keys.screen = &console.screen();
    keys.display = &display;
  }
  // Can be called again after a readLine to script the following line, as the Ctrl-T test does.
  void script(const Keys& keys_to_press) {
    for (const Key key : keys_to_press) {
      keys.press(key);
    }
  }
  // Rows count from 1. Trailing blanks are cut, so a test that cares about exact columns reads
  // rowText instead.
  std::string row(int r) const {
    std::string text = console.screen().rowText(r);
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
    // erased and the result is empty.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
};

// The key table and insert mode as key scripts: what the line holds when Enter is pressed, and how
// many keys were refused with the bell.
TEST(LineEditor, KeyScriptsGiveTheLine) {
  using K = KeyKind;
  struct Case {
    const char* name;
    Keys keys;
    std::string line;
    int bells;
    bool burst = false;  // keys arrive together, as when typed quickly or pasted
  };
  // Cursor positions follow from where the X lands. In "12 ab.cd" the dot separates words, so
  // Ctrl-Left from the end stops at c and a second one at a. The refused keys ring once each, 11
  // kinds and 5 codes making 16. At the 255 limit an edit is taken whole or not at all: Tab after
  // 250 characters needs 6 spaces, reaching 256, so none is added and the bell rings once.
  const Case cases[] = {
      {"nothing typed", kEnter, "", 0},
      {"keypad Enter", typed("42") + pressed({K::enter}), "42", 0},
      {"overwrite at the cursor", typed("abc") + pressed({K::left, K::left}) + typed("X") + kEnter, "aXc", 0},
      {"Ins inserts", typed("abc") + pressed({K::left, K::left, K::insert}) + typed("X") + kEnter, "aXbc", 0},
      {"Ins twice overwrites again",
       typed("abc") + pressed({K::home, K::insert, K::insert}) + typed("X") + kEnter, "Xbc", 0},
      {"Ctrl-R inserts", typed("abc") + pressed({K::home}) + codes({18}) + typed("X") + kEnter, "Xabc", 0},
      {"Left leaves insert mode", typed("abc") + pressed({K::insert, K::left}) + typed("X") + kEnter, "abX",
       0},
      {"Ctrl-J does nothing but leave insert mode",
       typed("abc") + pressed({K::left, K::insert}) + codes({10}) + typed("X") + kEnter, "abX", 0},
      {"Home leaves insert mode", typed("abc") + pressed({K::insert, K::home}) + typed("X") + kEnter, "Xbc",
       0},
      {"Del keeps insert mode", typed("abc") + pressed({K::home, K::insert, K::del}) + typed("X") + kEnter,
       "Xbc", 0},
      {"Backspace keeps insert mode",
       typed("abc") + pressed({K::left, K::insert, K::backspace}) + typed("X") + kEnter, "aXc", 0},
      {"Backspace deletes to the left", typed("abc") + pressed({K::left, K::backspace}) + kEnter, "ac", 0},
      {"Ctrl-H deletes to the left", typed("abc") + codes({8}) + kEnter, "ab", 0},
      {"Backspace at the start deletes the first", typed("abc") + pressed({K::home, K::backspace}) + kEnter,
       "bc", 0},
      {"Backspace on nothing", pressed({K::backspace}) + kEnter, "", 0},
      {"Del under the cursor", typed("abc") + pressed({K::home, K::del}) + kEnter, "bc", 0},
      {"Del at the end", typed("abc") + pressed({K::del}) + kEnter, "abc", 0},
      {"Left at the start", typed("ab") + pressed({K::home, K::left}) + typed("X") + kEnter, "Xb", 0},
      {"Ctrl-] is Left", typed("ab") + codes({29}) + typed("X") + kEnter, "aX", 0},
      {"Right at the end appends a space", typed("5") + pressed({K::right}) + typed("5") + kEnter, "5 5", 0},
      {"Ctrl-\\ is Right", typed("abc") + pressed({K::home}) + codes({28}) + typed("X") + kEnter, "aXc", 0},
      {"Home and End",
       typed("abc") + pressed({K::home}) + typed("X") + pressed({K::end}) + typed("Y") + kEnter, "XbcY", 0},
      {"Ctrl-K and Ctrl-N", typed("abc") + codes({11}) + typed("X") + codes({14}) + typed("Y") + kEnter,
       "XbcY", 0},
      {"Ctrl-Left to the start of the word", typed("12 ab.cd") + pressed({K::ctrlLeft}) + typed("X") + kEnter,
       "12 ab.Xd", 0},
      {"Ctrl-B twice", typed("12 ab.cd") + codes({2, 2}) + typed("X") + kEnter, "12 Xb.cd", 0},
      {"Ctrl-Left with no word before",
       typed("  ab") + pressed({K::left, K::left, K::ctrlLeft}) + typed("X") + kEnter, "X ab", 0},
      {"Ctrl-Right to the next word",
       typed("ab cd ef") + pressed({K::home, K::ctrlRight}) + typed("X") + kEnter, "ab Xd ef", 0},
      {"Ctrl-F past the last word", typed("ab") + pressed({K::home}) + codes({6}) + typed("X") + kEnter,
       "abX", 0},
      {"Ctrl-End deletes to the end",
       typed("abcdef") + pressed({K::home, K::right, K::right, K::ctrlEnd}) + typed("X") + kEnter, "abX", 0},
      {"Ctrl-E deletes to the end", typed("abcdef") + pressed({K::home}) + codes({5}) + kEnter, "", 0},
      {"Esc erases", typed("abc") + pressed({K::left}) + codes({27}) + typed("9") + kEnter, "9", 0},
      {"Ctrl-U erases", typed("abc") + codes({21}) + typed("9") + kEnter, "9", 0},
      {"Tab to the next multiple of 8", typed("ab") + codes({9}) + typed("X") + kEnter,
       "ab" + repeated(' ', 6) + "X", 0},
      {"Tab from a multiple of 8", typed("abcdefgh") + codes({9}) + typed("X") + kEnter,
       "abcdefgh" + repeated(' ', 8) + "X", 0},
      {"Tab overwrites", typed("abcdefghij") + pressed({K::home}) + codes({9}) + typed("X") + kEnter,
       repeated(' ', 8) + "Xj", 0},
      {"Tab inserts", typed("ab") + pressed({K::home, K::insert}) + codes({9}) + kEnter,
       repeated(' ', 8) + "ab", 0},
      {"F1 alone does nothing", typed("a") + pressed({K::function}) + typed("b") + kEnter, "ab", 0},
      {"Enter in the middle takes the whole text", typed("abc") + pressed({K::home}) + kEnter, "abc", 0},
      {"Ctrl-letters typed as characters", codes({1, 4, 15, 16, 17, 19, 22, 23, 24, 25, 26}) + kEnter,
       "\x01\x04\x0F\x10\x11\x13\x16\x17\x18\x19\x1A", 0},
      {"224 and 240 are characters", codes({224, 240, 255}) + kEnter, "\xE0\xF0\xFF", 0},
      {"refused keys",
       typed("a") +
           pressed({K::up, K::down, K::pageUp, K::pageDown, K::ctrlHome, K::ctrlPageUp, K::ctrlPageDown,
                    K::shiftTab, K::modifiedFunction, K::alt, K::unknown}) +
           codes({7, 12, 30, 31, 0}) + typed("b") + kEnter,
       "ab", 16},
      {"255 characters and no more", typed(repeated('9', 256)) + kEnter, repeated('9', 255), 1},
      {"Right at the limit", typed(repeated('9', 255)) + pressed({K::right}) + kEnter, repeated('9', 255), 1},
      {"Tab past the limit", typed(repeated('9', 250)) + codes({9}) + kEnter, repeated('9', 250), 1},
      {"overwriting at the limit fits", typed(repeated('9', 255)) + pressed({K::home}) + typed("1") + kEnter,
       "1" + repeated('9', 254), 0},
      {"a burst is applied whole", typed("12345") + kEnter, "12345", 0, true},
      {"a burst ends at an editing key", typed("ab") + pressed({K::left}) + typed("X") + kEnter, "aX", 0,
       true},
      {"a burst that does not fit is refused whole",
       typed(repeated('x', 240)) + typed(repeated('y', 16)) + kEnter, repeated('x', 240), 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WatchedConsole fake;
    fake.keys.setBurst(c.burst);
    fake.script(c.keys);
    EXPECT_EQ(fake.console.readLine(), c.line);
    EXPECT_EQ(fake.display.bells, c.bells);
    // A readLine that returned before Enter might still give the expected text; unread keys reveal
    // it.
    EXPECT_TRUE(fake.keys.keys.empty()) << "keys left over";
  }
}

// Which keys switch insert mode off, read off the cursor's shape at the next wait. Each key is tried
// in its own form and in its Ctrl form.
TEST(LineEditor, InsertModeSurvivesOnlyTypingAndDeleting) {
  using K = KeyKind;
  struct Case {
    const char* name;
    Key key;
    // Whether the cursor still has the insert shape once the key has been handled.
    bool insert_after;
  };
  const Case cases[] = {
      {"Esc", Key::chr(27), false},
      {"Ctrl-U", Key::chr(21), false},
      {"Home", Key::of(K::home), false},
      {"Ctrl-K", Key::chr(11), false},
      {"End", Key::of(K::end), false},
      {"Ctrl-N", Key::chr(14), false},
      {"Left", Key::of(K::left), false},
      {"Ctrl-]", Key::chr(29), false},
      {"Right", Key::of(K::right), false},
      {"Ctrl-\\", Key::chr(28), false},
      {"Ctrl-Left", Key::of(K::ctrlLeft), false},
      {"Ctrl-B", Key::chr(2), false},
      {"Ctrl-Right", Key::of(K::ctrlRight), false},
      {"Ctrl-F", Key::chr(6), false},
      {"Ctrl-End", Key::of(K::ctrlEnd), false},
      {"Ctrl-E", Key::chr(5), false},
      {"Ctrl-J", Key::chr(10), false},
      {"a character", Key::chr('x'), true},
      {"Ctrl-A typed", Key::chr(1), true},
      {"Backspace", Key::of(K::backspace), true},
      {"Ctrl-H", Key::chr(8), true},
      {"Del", Key::of(K::del), true},
      {"Tab", Key::chr(9), true},
      {"Ctrl-T", Key::chr(20), true},
      {"F1", Key::of(K::function, 1), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WatchedConsole fake;
    // Left puts the cursor on the c, so Del and Right have a character under it and Backspace has
    // one before it. The script is seven keys long: snapshot 5 is taken before the tried key and
    // snapshot 6 before Enter.
    fake.script(typed("abc") + pressed({K::left, K::insert}) + Keys{c.key} + kEnter);
    fake.console.readLine();
    ASSERT_FALSE(fake.keys.seen.empty());
    EXPECT_TRUE(fake.keys.seen[fake.keys.seen.size() - 2].insert_shape) << "Ins switched it on";
    EXPECT_EQ(fake.keys.seen.back().insert_shape, c.insert_after);
  }
}

// The echo: rewritten from the first change, freed cells blanked, the screen cursor put back at the
// cursor index (back from column 1 to column 80 of the row above), shown in the mode's shape before
// every wait, with the screen handed to the terminal first.
TEST(LineEditor, EchoFollowsTheEditAcrossTheRowEnd) {
  using K = KeyKind;
  WatchedConsole fake;
  // A, B and C take the last three columns of row 1, and D and E go to row 2, so the edits cross
  // the row end. The place after C shows up in two forms: {1, 81} while it is the end of the text,
  // and {2, 1} once more text follows it.
  fake.console.locate(1, 78);
  fake.script(typed("ABCDE") + pressed({K::left, K::left, K::left}) + typed("x") + pressed({K::backspace}) +
              pressed({K::insert, K::end}) + kEnter);
  EXPECT_EQ(fake.console.readLine(), "ABDE");

  // Where the screen cursor stands before each key is read.
  const CursorPos expected_cursors[] = {
      {1, 78}, {1, 79}, {1, 80}, {1, 81}, {2, 2},  // before A to E: past column 80 after the C
      {2, 3},  {2, 2},  {2, 1},                    // before the three Lefts
      {1, 80},                                     // before x, which goes over C
      {2, 1},                                      // before Backspace, which takes the x
      {1, 80}, {1, 80},                            // before Ins and End
      {2, 2},                                      // before Enter
  };
  // Thirteen keys give thirteen waits. A mismatch stops the test here, before the loop indexes
  // past the shorter list.
  ASSERT_EQ(fake.keys.seen.size(), std::size(expected_cursors));
  for (std::size_t i = 0; i < std::size(expected_cursors); ++i) {
    SCOPED_TRACE("wait " + std::to_string(i));
    EXPECT_EQ(fake.keys.seen[i].cursor, expected_cursors[i]);
    EXPECT_TRUE(fake.keys.seen[i].shown);
    // Ins is key 10 and End is key 11, so the wait before End is the one moment at which insert
    // mode is on.
    EXPECT_EQ(fake.keys.seen[i].insert_shape, i == 11) << "insert shape only while insert mode is on";
    EXPECT_TRUE(fake.keys.seen[i].presented);
  }
  // Offset 77 is column 78. Removing the x pulled D back from row 2 to column 80.
  EXPECT_EQ(fake.console.screen().rowText(1).substr(77), "ABD");
  EXPECT_EQ(fake.row(2), "E") << "the freed cell is blanked";
  EXPECT_FALSE(fake.console.screen().cursorShown());
  EXPECT_EQ(fake.console.screen().getCursor(), (CursorPos{2, 2}));
}

TEST(LineEditor, EraseBlanksEveryRowOfTheText) {
  WatchedConsole fake;
  fake.console.locate(3, 1);
  // A hundred characters from column 1 fill row 3 and the first 20 columns of row 4, so Esc has to
  // blank cells on both rows.
  fake.script(typed(repeated('7', 100)) + codes({27}) + typed("1") + kEnter);
  EXPECT_EQ(fake.console.readLine(), "1");
  EXPECT_EQ(fake.row(3), "1");
  EXPECT_EQ(fake.row(4), "");
  EXPECT_EQ(fake.console.screen().getCursor(), (CursorPos{3, 2}));
}

// Typing that runs off row 29 scrolls; the rows already drawn move up with the screen, so later
// edits land on them where they now are.
TEST(LineEditor, EchoFollowsTheTextWhenItScrolls) {
  WatchedConsole fake;
  fake.console.locate(28, 1);
  // A marker above the input: finding it on row 27 afterwards proves that the screen scrolled by
  // exactly one row.
  fake.console.printText("above", PrintEnding::stay);
  fake.console.locate(29, 75);
  // The digits 0 to 5 fill columns 75 to 80 of row 29, and the 6 forces the scroll. Home then has
  // to reach row 28, where the 0 now stands, for X to replace it.
  fake.script(typed("0123456789") + pressed({KeyKind::home}) + typed("X") + kEnter);
  EXPECT_EQ(fake.console.readLine(), "X123456789");
  EXPECT_EQ(fake.row(27), "above");
  EXPECT_EQ(fake.console.screen().rowText(28).substr(74), "X12345");
  EXPECT_EQ(fake.row(29), "6789");
  EXPECT_EQ(fake.console.screen().getCursor(), (CursorPos{29, 5})) << "Enter leaves the cursor at the end";
}

TEST(LineEditor, StartsOnTheNextRowAfterTheLastColumn) {
  WatchedConsole fake;
  fake.console.printText(repeated('-', 80), PrintEnding::stay);
  // The case depends on this state: the row is full and the cursor has not yet moved to the next
  // one.
  ASSERT_EQ(fake.console.screen().getCursor().column, 81);
  fake.script(typed("7") + kEnter);
  EXPECT_EQ(fake.console.readLine(), "7");
  EXPECT_EQ(fake.row(1), repeated('-', 80));
  EXPECT_EQ(fake.row(2), "7");
  // The move to row 2 happens before the first key is read, not when the first character is
  // echoed.
  EXPECT_EQ(fake.keys.seen.front().cursor, (CursorPos{2, 1}));
}

TEST(LineEditor, CtrlCBreaksWithTheCursorAtTheEnd) {
  struct Case {
    const char* name;
    int start_column;
    Keys keys;
    CursorPos cursor;
  };
  // Both scripts move away from the end before Ctrl-C, so the expected cursor shows that the break
  // moved it back. A text that ends in column 80 leaves it at column 81, still on row 1.
  const Case cases[] = {
      {"mid-text", 1, typed("abc") + pressed({KeyKind::home}) + codes({3}), {1, 4}},
      {"text ending in column 80", 78, typed("abc") + pressed({KeyKind::left}) + codes({3}), {1, 81}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WatchedConsole fake;
    fake.console.locate(1, c.start_column);
    fake.script(c.keys);
    try {
      fake.console.readLine();
      ADD_FAILURE() << "no break";
    } catch (const RunError& error) {
      // The kind of error matters: if Ctrl-C were ignored, the keys would run out and readLine
      // would raise a RunError for that instead.
      EXPECT_TRUE(error.isBreak());
    }
    EXPECT_EQ(fake.console.screen().getCursor(), c.cursor);
    EXPECT_FALSE(fake.console.screen().cursorShown());
  }
}

TEST(LineEditor, EndOfRedirectedInputIsFatal) {
  WatchedConsole fake;
  // No Enter follows, so the keys run out in mid-line; the 12 already typed must not be returned
  // as an answer.
  fake.script(typed("12"));
  try {
    fake.console.readLine();
    ADD_FAILURE() << "returned at the end of the input";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), ErrorCode::inputPastEndOfFile);
  }
}

TEST(LineEditor, CtrlTSwitchesTheFunctionKeyLine) {
  WatchedConsole fake;
  fake.console.locate(5, 10);
  std::string labels;
  for (int key = 1; key <= 10; ++key) {
    std::string label = std::to_string(key);
    // Ten labels of 8 columns fill the 80 columns of the row; key 10 becomes "10" and six spaces.
    label.resize(8, ' ');
    labels += label;
  }
  // Ctrl-T sits between two characters, so the result also shows that it adds nothing to the line
  // and does not move the echo.
  fake.script(typed("1") + codes({20}) + typed("2") + kEnter);
  EXPECT_EQ(fake.console.readLine(), "12");
  EXPECT_TRUE(fake.console.screen().functionKeyLine());
  EXPECT_EQ(fake.console.screen().rowText(30), labels);
  EXPECT_EQ(fake.console.screen().rowText(5).substr(9, 2), "12") << "the echo goes on where it was";

  // The key line was left on by the previous readLine, so this Ctrl-T turns it off and row 30 has
  // to be blank again.
  fake.script(codes({20}) + kEnter);
  EXPECT_EQ(fake.console.readLine(), "");
  EXPECT_FALSE(fake.console.screen().functionKeyLine());
  EXPECT_EQ(fake.row(30), "");
}

}  // namespace
}  // namespace vellora
