/*
 * Holds a fixed table that binds the escape sequences of several terminal families to the line
 * editor's keys, and a function that applies the same modifier rule to a number. The constants and
 * small constexpr helpers build the keys, the table pairs each with its bytes, and callers get a
 * read-only view of the table. Many sequences lead to one key, so which terminal sent a key is
 * lost here on purpose of the mapping. In the strings, the hex escape ends only because "[" or "O"
 * follows it; a hex digit there would be absorbed into the escape.
 */
#include "terminal/key_sequences.h"

namespace vellora::terminal {
namespace {

// Shift has no meaning of its own for the cursor keys, so the shifted forms share the plain
// constant: Esc [ 1 ; 2 A (xterm) and Esc [ a (rxvt) are both kUp.
constexpr Key kUp = Key::of(KeyKind::up);
constexpr Key kDown = Key::of(KeyKind::down);
// Left and Right, unlike Up and Down, also have Ctrl keys. With xterm's parameter 2 the table
// gives this plain key, with 5 or 6 the Ctrl one, and with 3, 4, 7 or 8 kNone.
constexpr Key kRight = Key::of(KeyKind::right);
constexpr Key kLeft = Key::of(KeyKind::left);
// Home and End arrive in two shapes. In Esc [ 1 ; 5 H the final letter names the key and the 1 is
// only a placeholder; in Esc [ 4 ; 5 ~ the first number names it, here End. The second number is
// the modifier in both.
constexpr Key kHome = Key::of(KeyKind::home);
constexpr Key kEnd = Key::of(KeyKind::end);
// Insert and Delete have no Ctrl key in the table, so Esc [ 2 ; 5 ~ and rxvt's Esc [ 2 ^ are bound
// to kNone, while the Shift forms with 2 or "$" still give the plain key.
constexpr Key kInsert = Key::of(KeyKind::insert);
constexpr Key kDelete = Key::of(KeyKind::del);
constexpr Key kPageUp = Key::of(KeyKind::pageUp);
constexpr Key kPageDown = Key::of(KeyKind::pageDown);
// Ctrl and Ctrl-Shift share one key: Esc [ 1 ; 5 C and Esc [ 1 ; 6 C both give kCtrlRight. rxvt
// sends its Ctrl form as Esc O c, whose lower-case letter alone sets it apart from the plain Esc O
// C.
constexpr Key kCtrlRight = Key::of(KeyKind::ctrlRight);
constexpr Key kCtrlLeft = Key::of(KeyKind::ctrlLeft);
// For the Ctrl forms of Home, End and the page keys, rxvt puts the modifier in the final byte: Esc
// [ 7 ^ and Esc [ 7 @ are both kCtrlHome, as is xterm's Esc [ 1 ; 5 H.
constexpr Key kCtrlHome = Key::of(KeyKind::ctrlHome);
constexpr Key kCtrlEnd = Key::of(KeyKind::ctrlEnd);
constexpr Key kCtrlPageUp = Key::of(KeyKind::ctrlPageUp);
constexpr Key kCtrlPageDown = Key::of(KeyKind::ctrlPageDown);
// Bound to Esc [ Z alone, a sequence with no modifier parameter to read.
constexpr Key kShiftTab = Key::of(KeyKind::shiftTab);
// Made with the kind enter, whereas KeyDecoder passes a carriage return byte through Key::chr;
// code that handles keys has to expect both.
constexpr Key kKeypadEnter = Key::of(KeyKind::enter);
// A key the PC keyboard does not have: bound all the same, so that it is one refused key and not
// an Esc followed by characters.
constexpr Key kNone = Key::of(KeyKind::unknown);

// The key's code is the function key's own number, from 1 to 12 in the table. The encodings of one
// key meet here: Esc O P, Esc [ 1 1 ~ and the Linux console's Esc [ [ A all become fn(1).
// KeyDecoder copies this code when an Esc comes before a key code that stands for a function key.
constexpr Key fn(int number) {
  return Key::of(KeyKind::function, static_cast<std::uint8_t>(number));
}
// Keeps the number but not which modifier was held: Esc [ 1 5 ; 2 ~ and Esc [ 1 5 ; 5 ~ are both
// modFn(5). Alt counts here too, unlike for the cursor and editing keys, which matches KeyDecoder
// turning Esc and a function key into this same kind.
constexpr Key modFn(int number) {
  return Key::of(KeyKind::modifiedFunction, static_cast<std::uint8_t>(number));
}
// The cast gives Key::chr the unsigned code that KeyDecoder also passes for a typed byte, so the
// keypad's Esc O u is the same key as a typed 5.
constexpr Key chr(char c) {
  return Key::chr(static_cast<std::uint8_t>(c));
}

// clang-format off
constexpr KeySequence kCommon[] = {
    // The cursor keys, Home and End: CSI and SS3 forms, then xterm's modifier parameters 2 to 8.
    // Up (Ctrl-Up has no key of its own).
    {"\x1b[A", kUp}, {"\x1bOA", kUp}, {"\x1b[1;2A", kUp}, {"\x1b[1;3A", kNone}, {"\x1b[1;4A", kNone},
    {"\x1b[1;5A", kNone}, {"\x1b[1;6A", kNone}, {"\x1b[1;7A", kNone}, {"\x1b[1;8A", kNone},
    // Down.
    {"\x1b[B", kDown}, {"\x1bOB", kDown}, {"\x1b[1;2B", kDown}, {"\x1b[1;3B", kNone}, {"\x1b[1;4B", kNone},
    {"\x1b[1;5B", kNone}, {"\x1b[1;6B", kNone}, {"\x1b[1;7B", kNone}, {"\x1b[1;8B", kNone},
    // Right, Ctrl-Right.
    {"\x1b[C", kRight}, {"\x1bOC", kRight}, {"\x1b[1;2C", kRight}, {"\x1b[1;3C", kNone}, {"\x1b[1;4C", kNone},
    {"\x1b[1;5C", kCtrlRight}, {"\x1b[1;6C", kCtrlRight}, {"\x1b[1;7C", kNone}, {"\x1b[1;8C", kNone},
    // Left, Ctrl-Left.
    {"\x1b[D", kLeft}, {"\x1bOD", kLeft}, {"\x1b[1;2D", kLeft}, {"\x1b[1;3D", kNone}, {"\x1b[1;4D", kNone},
    {"\x1b[1;5D", kCtrlLeft}, {"\x1b[1;6D", kCtrlLeft}, {"\x1b[1;7D", kNone}, {"\x1b[1;8D", kNone},
    // Home, Ctrl-Home.
    {"\x1b[H", kHome}, {"\x1bOH", kHome}, {"\x1b[1;2H", kHome}, {"\x1b[1;3H", kNone}, {"\x1b[1;4H", kNone},
    {"\x1b[1;5H", kCtrlHome}, {"\x1b[1;6H", kCtrlHome}, {"\x1b[1;7H", kNone}, {"\x1b[1;8H", kNone},
    // End, Ctrl-End.
    {"\x1b[F", kEnd}, {"\x1bOF", kEnd}, {"\x1b[1;2F", kEnd}, {"\x1b[1;3F", kNone}, {"\x1b[1;4F", kNone},
    {"\x1b[1;5F", kCtrlEnd}, {"\x1b[1;6F", kCtrlEnd}, {"\x1b[1;7F", kNone}, {"\x1b[1;8F", kNone},
    // The VT220 editing keys Home, Ins, Del, End, PgUp and PgDn, numbered 1 to 6, then rxvt's Home (7) and
    // End (8); each plain, with xterm's modifier parameters, and with rxvt's marks: "$" Shift, "^" Ctrl,
    // "@" Ctrl-Shift.
    {"\x1b[1~", kHome}, {"\x1b[1;2~", kHome}, {"\x1b[1;3~", kNone}, {"\x1b[1;4~", kNone},
    {"\x1b[1;5~", kCtrlHome}, {"\x1b[1;6~", kCtrlHome}, {"\x1b[1;7~", kNone}, {"\x1b[1;8~", kNone},
    {"\x1b[1$", kHome}, {"\x1b[1^", kCtrlHome}, {"\x1b[1@", kCtrlHome},
    {"\x1b[2~", kInsert}, {"\x1b[2;2~", kInsert}, {"\x1b[2;3~", kNone}, {"\x1b[2;4~", kNone},
    {"\x1b[2;5~", kNone}, {"\x1b[2;6~", kNone}, {"\x1b[2;7~", kNone}, {"\x1b[2;8~", kNone},
    {"\x1b[2$", kInsert}, {"\x1b[2^", kNone}, {"\x1b[2@", kNone},
    {"\x1b[3~", kDelete}, {"\x1b[3;2~", kDelete}, {"\x1b[3;3~", kNone}, {"\x1b[3;4~", kNone},
    {"\x1b[3;5~", kNone}, {"\x1b[3;6~", kNone}, {"\x1b[3;7~", kNone}, {"\x1b[3;8~", kNone},
    {"\x1b[3$", kDelete}, {"\x1b[3^", kNone}, {"\x1b[3@", kNone},
    {"\x1b[4~", kEnd}, {"\x1b[4;2~", kEnd}, {"\x1b[4;3~", kNone}, {"\x1b[4;4~", kNone},
    {"\x1b[4;5~", kCtrlEnd}, {"\x1b[4;6~", kCtrlEnd}, {"\x1b[4;7~", kNone}, {"\x1b[4;8~", kNone},
    {"\x1b[4$", kEnd}, {"\x1b[4^", kCtrlEnd}, {"\x1b[4@", kCtrlEnd},
    {"\x1b[5~", kPageUp}, {"\x1b[5;2~", kPageUp}, {"\x1b[5;3~", kNone}, {"\x1b[5;4~", kNone},
    {"\x1b[5;5~", kCtrlPageUp}, {"\x1b[5;6~", kCtrlPageUp}, {"\x1b[5;7~", kNone}, {"\x1b[5;8~", kNone},
    {"\x1b[5$", kPageUp}, {"\x1b[5^", kCtrlPageUp}, {"\x1b[5@", kCtrlPageUp},
    {"\x1b[6~", kPageDown}, {"\x1b[6;2~", kPageDown}, {"\x1b[6;3~", kNone}, {"\x1b[6;4~", kNone},
    {"\x1b[6;5~", kCtrlPageDown}, {"\x1b[6;6~", kCtrlPageDown}, {"\x1b[6;7~", kNone}, {"\x1b[6;8~", kNone},
    {"\x1b[6$", kPageDown}, {"\x1b[6^", kCtrlPageDown}, {"\x1b[6@", kCtrlPageDown},
    {"\x1b[7~", kHome}, {"\x1b[7;2~", kHome}, {"\x1b[7;3~", kNone}, {"\x1b[7;4~", kNone},
    {"\x1b[7;5~", kCtrlHome}, {"\x1b[7;6~", kCtrlHome}, {"\x1b[7;7~", kNone}, {"\x1b[7;8~", kNone},
    {"\x1b[7$", kHome}, {"\x1b[7^", kCtrlHome}, {"\x1b[7@", kCtrlHome},
    {"\x1b[8~", kEnd}, {"\x1b[8;2~", kEnd}, {"\x1b[8;3~", kNone}, {"\x1b[8;4~", kNone},
    {"\x1b[8;5~", kCtrlEnd}, {"\x1b[8;6~", kCtrlEnd}, {"\x1b[8;7~", kNone}, {"\x1b[8;8~", kNone},
    {"\x1b[8$", kEnd}, {"\x1b[8^", kCtrlEnd}, {"\x1b[8@", kCtrlEnd},
    // rxvt's Shift and Ctrl cursor keys.
    {"\x1b[a", kUp}, {"\x1b[b", kDown}, {"\x1b[c", kRight}, {"\x1b[d", kLeft}, {"\x1bOa", kNone},
    {"\x1bOb", kNone}, {"\x1bOc", kCtrlRight}, {"\x1bOd", kCtrlLeft},
    // F1-F4: SS3 P-S, the VT220 forms CSI 11~-14~, and their modified forms.
    {"\x1bOP", fn(1)}, {"\x1b[11~", fn(1)}, {"\x1b[1;2P", modFn(1)}, {"\x1bO2P", modFn(1)},
    {"\x1b[11;2~", modFn(1)}, {"\x1b[1;3P", modFn(1)}, {"\x1bO3P", modFn(1)}, {"\x1b[11;3~", modFn(1)},
    {"\x1b[1;4P", modFn(1)}, {"\x1bO4P", modFn(1)}, {"\x1b[11;4~", modFn(1)}, {"\x1b[1;5P", modFn(1)},
    {"\x1bO5P", modFn(1)}, {"\x1b[11;5~", modFn(1)}, {"\x1b[1;6P", modFn(1)}, {"\x1bO6P", modFn(1)},
    {"\x1b[11;6~", modFn(1)}, {"\x1b[1;7P", modFn(1)}, {"\x1bO7P", modFn(1)}, {"\x1b[11;7~", modFn(1)},
    {"\x1b[1;8P", modFn(1)}, {"\x1bO8P", modFn(1)}, {"\x1b[11;8~", modFn(1)},
    {"\x1bOQ", fn(2)}, {"\x1b[12~", fn(2)}, {"\x1b[1;2Q", modFn(2)}, {"\x1bO2Q", modFn(2)},
    {"\x1b[12;2~", modFn(2)}, {"\x1b[1;3Q", modFn(2)}, {"\x1bO3Q", modFn(2)}, {"\x1b[12;3~", modFn(2)},
    {"\x1b[1;4Q", modFn(2)}, {"\x1bO4Q", modFn(2)}, {"\x1b[12;4~", modFn(2)}, {"\x1b[1;5Q", modFn(2)},
    {"\x1bO5Q", modFn(2)}, {"\x1b[12;5~", modFn(2)}, {"\x1b[1;6Q", modFn(2)}, {"\x1bO6Q", modFn(2)},
    {"\x1b[12;6~", modFn(2)}, {"\x1b[1;7Q", modFn(2)}, {"\x1bO7Q", modFn(2)}, {"\x1b[12;7~", modFn(2)},
    {"\x1b[1;8Q", modFn(2)}, {"\x1bO8Q", modFn(2)}, {"\x1b[12;8~", modFn(2)},
    {"\x1bOR", fn(3)}, {"\x1b[13~", fn(3)}, {"\x1b[1;2R", modFn(3)}, {"\x1bO2R", modFn(3)},
    {"\x1b[13;2~", modFn(3)}, {"\x1b[1;3R", modFn(3)}, {"\x1bO3R", modFn(3)}, {"\x1b[13;3~", modFn(3)},
    {"\x1b[1;4R", modFn(3)}, {"\x1bO4R", modFn(3)}, {"\x1b[13;4~", modFn(3)}, {"\x1b[1;5R", modFn(3)},
    {"\x1bO5R", modFn(3)}, {"\x1b[13;5~", modFn(3)}, {"\x1b[1;6R", modFn(3)}, {"\x1bO6R", modFn(3)},
    {"\x1b[13;6~", modFn(3)}, {"\x1b[1;7R", modFn(3)}, {"\x1bO7R", modFn(3)}, {"\x1b[13;7~", modFn(3)},
    {"\x1b[1;8R", modFn(3)}, {"\x1bO8R", modFn(3)}, {"\x1b[13;8~", modFn(3)},
    {"\x1bOS", fn(4)}, {"\x1b[14~", fn(4)}, {"\x1b[1;2S", modFn(4)}, {"\x1bO2S", modFn(4)},
    {"\x1b[14;2~", modFn(4)}, {"\x1b[1;3S", modFn(4)}, {"\x1bO3S", modFn(4)}, {"\x1b[14;3~", modFn(4)},
    {"\x1b[1;4S", modFn(4)}, {"\x1bO4S", modFn(4)}, {"\x1b[14;4~", modFn(4)}, {"\x1b[1;5S", modFn(4)},
    {"\x1bO5S", modFn(4)}, {"\x1b[14;5~", modFn(4)}, {"\x1b[1;6S", modFn(4)}, {"\x1bO6S", modFn(4)},
    {"\x1b[14;6~", modFn(4)}, {"\x1b[1;7S", modFn(4)}, {"\x1bO7S", modFn(4)}, {"\x1b[14;7~", modFn(4)},
    {"\x1b[1;8S", modFn(4)}, {"\x1bO8S", modFn(4)}, {"\x1b[14;8~", modFn(4)},
    // The Linux console's F1-F5.
    {"\x1b[[A", fn(1)}, {"\x1b[[B", fn(2)}, {"\x1b[[C", fn(3)}, {"\x1b[[D", fn(4)}, {"\x1b[[E", fn(5)},
    // F5-F12 by their VT220 numbers, and their modified forms.
    {"\x1b[15~", fn(5)}, {"\x1b[15;2~", modFn(5)}, {"\x1b[15;3~", modFn(5)}, {"\x1b[15;4~", modFn(5)},
    {"\x1b[15;5~", modFn(5)}, {"\x1b[15;6~", modFn(5)}, {"\x1b[15;7~", modFn(5)}, {"\x1b[15;8~", modFn(5)},
    {"\x1b[15^", modFn(5)}, {"\x1b[15@", modFn(5)},
    {"\x1b[17~", fn(6)}, {"\x1b[17;2~", modFn(6)}, {"\x1b[17;3~", modFn(6)}, {"\x1b[17;4~", modFn(6)},
    {"\x1b[17;5~", modFn(6)}, {"\x1b[17;6~", modFn(6)}, {"\x1b[17;7~", modFn(6)}, {"\x1b[17;8~", modFn(6)},
    {"\x1b[17^", modFn(6)}, {"\x1b[17@", modFn(6)},
    {"\x1b[18~", fn(7)}, {"\x1b[18;2~", modFn(7)}, {"\x1b[18;3~", modFn(7)}, {"\x1b[18;4~", modFn(7)},
    {"\x1b[18;5~", modFn(7)}, {"\x1b[18;6~", modFn(7)}, {"\x1b[18;7~", modFn(7)}, {"\x1b[18;8~", modFn(7)},
    {"\x1b[18^", modFn(7)}, {"\x1b[18@", modFn(7)},
    {"\x1b[19~", fn(8)}, {"\x1b[19;2~", modFn(8)}, {"\x1b[19;3~", modFn(8)}, {"\x1b[19;4~", modFn(8)},
    {"\x1b[19;5~", modFn(8)}, {"\x1b[19;6~", modFn(8)}, {"\x1b[19;7~", modFn(8)}, {"\x1b[19;8~", modFn(8)},
    {"\x1b[19^", modFn(8)}, {"\x1b[19@", modFn(8)},
    {"\x1b[20~", fn(9)}, {"\x1b[20;2~", modFn(9)}, {"\x1b[20;3~", modFn(9)}, {"\x1b[20;4~", modFn(9)},
    {"\x1b[20;5~", modFn(9)}, {"\x1b[20;6~", modFn(9)}, {"\x1b[20;7~", modFn(9)}, {"\x1b[20;8~", modFn(9)},
    {"\x1b[20^", modFn(9)}, {"\x1b[20@", modFn(9)},
    {"\x1b[21~", fn(10)}, {"\x1b[21;2~", modFn(10)}, {"\x1b[21;3~", modFn(10)}, {"\x1b[21;4~", modFn(10)},
    {"\x1b[21;5~", modFn(10)}, {"\x1b[21;6~", modFn(10)}, {"\x1b[21;7~", modFn(10)},
    {"\x1b[21;8~", modFn(10)}, {"\x1b[21^", modFn(10)}, {"\x1b[21@", modFn(10)},
    {"\x1b[23~", fn(11)}, {"\x1b[23;2~", modFn(11)}, {"\x1b[23;3~", modFn(11)}, {"\x1b[23;4~", modFn(11)},
    {"\x1b[23;5~", modFn(11)}, {"\x1b[23;6~", modFn(11)}, {"\x1b[23;7~", modFn(11)},
    {"\x1b[23;8~", modFn(11)}, {"\x1b[23^", modFn(11)}, {"\x1b[23@", modFn(11)},
    {"\x1b[24~", fn(12)}, {"\x1b[24;2~", modFn(12)}, {"\x1b[24;3~", modFn(12)}, {"\x1b[24;4~", modFn(12)},
    {"\x1b[24;5~", modFn(12)}, {"\x1b[24;6~", modFn(12)}, {"\x1b[24;7~", modFn(12)},
    {"\x1b[24;8~", modFn(12)}, {"\x1b[24^", modFn(12)}, {"\x1b[24@", modFn(12)},
    // rxvt's Shift-F3 to Shift-F10 (the Linux console's F13 and up).
    {"\x1b[25~", modFn(3)}, {"\x1b[26~", modFn(4)}, {"\x1b[28~", modFn(5)}, {"\x1b[29~", modFn(6)},
    {"\x1b[31~", modFn(7)}, {"\x1b[32~", modFn(8)}, {"\x1b[33~", modFn(9)}, {"\x1b[34~", modFn(10)},
    // Shift-Tab.
    {"\x1b[Z", kShiftTab},
    // The numeric keypad in application mode still types its digits and signs.
    {"\x1bOM", kKeypadEnter}, {"\x1bOp", chr('0')}, {"\x1bOq", chr('1')}, {"\x1bOr", chr('2')},
    {"\x1bOs", chr('3')}, {"\x1bOt", chr('4')}, {"\x1bOu", chr('5')}, {"\x1bOv", chr('6')},
    {"\x1bOw", chr('7')}, {"\x1bOx", chr('8')}, {"\x1bOy", chr('9')}, {"\x1bOj", chr('*')},
    {"\x1bOk", chr('+')}, {"\x1bOl", chr(',')}, {"\x1bOm", chr('-')}, {"\x1bOn", chr('.')},
    {"\x1bOo", chr('/')}, {"\x1bOX", chr('=')},
    // The keypad's middle key without Num Lock.
    {"\x1b[G", kNone}, {"\x1b[E", kNone}, {"\x1bOE", kNone},
};
// clang-format on

}  // namespace

// The view points into a constant array with static storage, so it stays valid for the whole run
// and needs no freeing. Its length follows the table, so adding a row needs no change here.
std::span<const KeySequence> commonKeySequences() {
  return kCommon;
}

// Chooses between two kinds by xterm's modifier parameter, for sequences whose modifier is known
// as a number. A key without a Ctrl form agrees with the table if the caller passes
// KeyKind::unknown as `ctrl`. It is not the rule for function keys, whose Alt forms the table
// accepts.
Key keyForModifier(int modifier, KeyKind plain, KeyKind ctrl) {
  // The parameter is one more than a sum of bits: Shift 1, Alt 2, Ctrl 4, Meta 8. So 2 is Shift
  // alone, 5 is Ctrl, and 6 is Ctrl with Shift.
  const int bits = modifier - 1;
  // Alt or Meta refuses the key whatever else is held, so this test comes before the one for Ctrl:
  // 7 leaves 6, which is Alt and Ctrl, and must not pass as Ctrl.
  if ((bits & (2 | 8)) != 0) {
    return Key::of(KeyKind::unknown);
  }
  // Only Shift and Ctrl can be left here, and Shift is ignored: 1 and 2 give `plain`, 5 and 6 give
  // `ctrl`.
  return Key::of((bits & 4) != 0 ? ctrl : plain);
}

}  // namespace vellora::terminal
