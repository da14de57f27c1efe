/*
 * Pairs the escape sequences of xterm, rxvt, VT220-style terminals and the Linux console with the
 * key or character they stand for and the modifiers held. KeyDecoder names none of these keys
 * itself: handed the same bytes one by one, it swallows them as one unknown keystroke. Beside the
 * table stand two conversions, from an xterm modifier parameter to modifiers and from a function
 * key's number to its key. The table is written out by hand and does not call them, so a change of
 * meaning has to be made in both places. All data is constant, so calls may come in any order.
 */
#include "terminal/key_sequences.h"

#include <array>

namespace vellora::terminal {
namespace {

// Up, down, right and left go with the final letters A, B, C and D of the cursor sequences. The
// letter's case and the byte after Esc both count: Esc [ A and Esc O A are plain Up, Esc [ a is
// Shift-Up and Esc O a is Ctrl-Up.
constexpr PcKey kUp = PcKey::up;
constexpr PcKey kDown = PcKey::down;
constexpr PcKey kRight = PcKey::right;
constexpr PcKey kLeft = PcKey::left;
// Home has four plain spellings in the table: Esc [ H, Esc O H, Esc [ 1 ~ and Esc [ 7 ~. In Esc [
// 1 ; 5 H the 1 only fills the first place and H names the key, whereas in Esc [ 1 ; 5 ~ the 1 is
// the key's number. The 5 means Ctrl in both.
constexpr PcKey kHome = PcKey::home;
// End answers to the final letter F and to the numbers 4 and 8, so Esc [ 4 ^ and Esc [ 8 ^ are
// both Ctrl-End.
constexpr PcKey kEnd = PcKey::end;
constexpr PcKey kInsert = PcKey::insert;
constexpr PcKey kDelete = PcKey::del;
// The first number picks the key and the second its modifiers, and the two ranges overlap, so they
// must not be swapped in a row: Esc [ 5 ; 6 ~ is Ctrl-Shift-PgUp, while Esc [ 6 ; 5 ~ is
// Ctrl-PgDn.
constexpr PcKey kPageUp = PcKey::pageUp;
constexpr PcKey kPageDown = PcKey::pageDown;
// F1 to F4 come in letter and number forms, with modifiers in each: Shift-F1 is Esc [ 1 ; 2 P, Esc
// O 2 P or Esc [ 11 ; 2 ~. The letters for these keys start at P, but after Esc [ [ they start at
// A, so Esc [ [ A is F1 as well.
constexpr PcKey kF1 = PcKey::f1;
constexpr PcKey kF2 = PcKey::f2;
// Shift-F3 is also Esc [ 25 ~, the first of a run of numbers that ends with 34 for Shift-F10. The
// run skips 27 and 30 (Shift-F4 is 26, Shift-F5 is 28), so these rows cannot be computed with one
// fixed offset.
constexpr PcKey kF3 = PcKey::f3;
constexpr PcKey kF4 = PcKey::f4;
constexpr PcKey kF5 = PcKey::f5;
// F6 is number 17, not 16, and F11 is 23, not 22. The offset between number and key therefore
// changes twice: 15 - 10 is F5, 17 - 11 is F6, 21 - 11 is F10 and 23 - 12 is F11.
constexpr PcKey kF6 = PcKey::f6;
constexpr PcKey kF7 = PcKey::f7;
constexpr PcKey kF8 = PcKey::f8;
constexpr PcKey kF9 = PcKey::f9;
constexpr PcKey kF10 = PcKey::f10;
// rxvt sends 23 for Shift-F1 as well as F11, and 24 for Shift-F2 as well as F12. One sequence can
// have only one meaning, and here it is the plain key.
constexpr PcKey kF11 = PcKey::f11;
constexpr PcKey kF12 = PcKey::f12;

// xterm's modifier parameters 2 to 8, and rxvt's marks: "$" Shift, "^" Ctrl, "@" Ctrl-Shift.
constexpr PcModifiers kShift{.shift = true};
// Parameter 3, as in Esc [ 1 ; 3 A for Alt-Up. A member left out of the braces keeps its default.
constexpr PcModifiers kAlt{.alt = true};
// Parameter 4. Designated initializers must follow the order in which the members are declared, so
// shift comes before alt here whatever the constant's name puts first.
constexpr PcModifiers kAltShift{.shift = true, .alt = true};
// Parameter 5. rxvt says the same without a parameter, by the mark in Esc [ 3 ^ (Ctrl-Del) or by a
// small letter after Esc O.
constexpr PcModifiers kCtrl{.ctrl = true};
constexpr PcModifiers kCtrlShift{.shift = true, .ctrl = true};
constexpr PcModifiers kCtrlAlt{.ctrl = true, .alt = true};
// Parameter 8, which is 1 plus Shift 1, Alt 2 and Ctrl 4: the highest one the table spells out.
constexpr PcModifiers kCtrlAltShift{.shift = true, .ctrl = true, .alt = true};

// clang-format off
constexpr KeySequence kCommon[] = {
    // The cursor keys, Home and End: CSI and SS3 forms, then xterm's modifier parameters 2 to 8.
    {"\x1b[A", kUp}, {"\x1bOA", kUp}, {"\x1b[1;2A", kUp, kShift}, {"\x1b[1;3A", kUp, kAlt},
    {"\x1b[1;4A", kUp, kAltShift}, {"\x1b[1;5A", kUp, kCtrl}, {"\x1b[1;6A", kUp, kCtrlShift},
    {"\x1b[1;7A", kUp, kCtrlAlt}, {"\x1b[1;8A", kUp, kCtrlAltShift},
    {"\x1b[B", kDown}, {"\x1bOB", kDown}, {"\x1b[1;2B", kDown, kShift}, {"\x1b[1;3B", kDown, kAlt},
    {"\x1b[1;4B", kDown, kAltShift}, {"\x1b[1;5B", kDown, kCtrl}, {"\x1b[1;6B", kDown, kCtrlShift},
    {"\x1b[1;7B", kDown, kCtrlAlt}, {"\x1b[1;8B", kDown, kCtrlAltShift},
    {"\x1b[C", kRight}, {"\x1bOC", kRight}, {"\x1b[1;2C", kRight, kShift}, {"\x1b[1;3C", kRight, kAlt},
    {"\x1b[1;4C", kRight, kAltShift}, {"\x1b[1;5C", kRight, kCtrl}, {"\x1b[1;6C", kRight, kCtrlShift},
    {"\x1b[1;7C", kRight, kCtrlAlt}, {"\x1b[1;8C", kRight, kCtrlAltShift},
    {"\x1b[D", kLeft}, {"\x1bOD", kLeft}, {"\x1b[1;2D", kLeft, kShift}, {"\x1b[1;3D", kLeft, kAlt},
    {"\x1b[1;4D", kLeft, kAltShift}, {"\x1b[1;5D", kLeft, kCtrl}, {"\x1b[1;6D", kLeft, kCtrlShift},
    {"\x1b[1;7D", kLeft, kCtrlAlt}, {"\x1b[1;8D", kLeft, kCtrlAltShift},
    {"\x1b[H", kHome}, {"\x1bOH", kHome}, {"\x1b[1;2H", kHome, kShift}, {"\x1b[1;3H", kHome, kAlt},
    {"\x1b[1;4H", kHome, kAltShift}, {"\x1b[1;5H", kHome, kCtrl}, {"\x1b[1;6H", kHome, kCtrlShift},
    {"\x1b[1;7H", kHome, kCtrlAlt}, {"\x1b[1;8H", kHome, kCtrlAltShift},
    {"\x1b[F", kEnd}, {"\x1bOF", kEnd}, {"\x1b[1;2F", kEnd, kShift}, {"\x1b[1;3F", kEnd, kAlt},
    {"\x1b[1;4F", kEnd, kAltShift}, {"\x1b[1;5F", kEnd, kCtrl}, {"\x1b[1;6F", kEnd, kCtrlShift},
    {"\x1b[1;7F", kEnd, kCtrlAlt}, {"\x1b[1;8F", kEnd, kCtrlAltShift},
    // The VT220 editing keys Home, Ins, Del, End, PgUp and PgDn, numbered 1 to 6, then rxvt's Home (7) and
    // End (8); each plain, with xterm's modifier parameters, and with rxvt's marks.
    {"\x1b[1~", kHome}, {"\x1b[1;2~", kHome, kShift}, {"\x1b[1;3~", kHome, kAlt},
    {"\x1b[1;4~", kHome, kAltShift}, {"\x1b[1;5~", kHome, kCtrl}, {"\x1b[1;6~", kHome, kCtrlShift},
    {"\x1b[1;7~", kHome, kCtrlAlt}, {"\x1b[1;8~", kHome, kCtrlAltShift},
    {"\x1b[1$", kHome, kShift}, {"\x1b[1^", kHome, kCtrl}, {"\x1b[1@", kHome, kCtrlShift},
    {"\x1b[2~", kInsert}, {"\x1b[2;2~", kInsert, kShift}, {"\x1b[2;3~", kInsert, kAlt},
    {"\x1b[2;4~", kInsert, kAltShift}, {"\x1b[2;5~", kInsert, kCtrl}, {"\x1b[2;6~", kInsert, kCtrlShift},
    {"\x1b[2;7~", kInsert, kCtrlAlt}, {"\x1b[2;8~", kInsert, kCtrlAltShift},
    {"\x1b[2$", kInsert, kShift}, {"\x1b[2^", kInsert, kCtrl}, {"\x1b[2@", kInsert, kCtrlShift},
    {"\x1b[3~", kDelete}, {"\x1b[3;2~", kDelete, kShift}, {"\x1b[3;3~", kDelete, kAlt},
    {"\x1b[3;4~", kDelete, kAltShift}, {"\x1b[3;5~", kDelete, kCtrl}, {"\x1b[3;6~", kDelete, kCtrlShift},
    {"\x1b[3;7~", kDelete, kCtrlAlt}, {"\x1b[3;8~", kDelete, kCtrlAltShift},
    {"\x1b[3$", kDelete, kShift}, {"\x1b[3^", kDelete, kCtrl}, {"\x1b[3@", kDelete, kCtrlShift},
    {"\x1b[4~", kEnd}, {"\x1b[4;2~", kEnd, kShift}, {"\x1b[4;3~", kEnd, kAlt},
    {"\x1b[4;4~", kEnd, kAltShift}, {"\x1b[4;5~", kEnd, kCtrl}, {"\x1b[4;6~", kEnd, kCtrlShift},
    {"\x1b[4;7~", kEnd, kCtrlAlt}, {"\x1b[4;8~", kEnd, kCtrlAltShift},
    {"\x1b[4$", kEnd, kShift}, {"\x1b[4^", kEnd, kCtrl}, {"\x1b[4@", kEnd, kCtrlShift},
    {"\x1b[5~", kPageUp}, {"\x1b[5;2~", kPageUp, kShift}, {"\x1b[5;3~", kPageUp, kAlt},
    {"\x1b[5;4~", kPageUp, kAltShift}, {"\x1b[5;5~", kPageUp, kCtrl}, {"\x1b[5;6~", kPageUp, kCtrlShift},
    {"\x1b[5;7~", kPageUp, kCtrlAlt}, {"\x1b[5;8~", kPageUp, kCtrlAltShift},
    {"\x1b[5$", kPageUp, kShift}, {"\x1b[5^", kPageUp, kCtrl}, {"\x1b[5@", kPageUp, kCtrlShift},
    {"\x1b[6~", kPageDown}, {"\x1b[6;2~", kPageDown, kShift}, {"\x1b[6;3~", kPageDown, kAlt},
    {"\x1b[6;4~", kPageDown, kAltShift}, {"\x1b[6;5~", kPageDown, kCtrl}, {"\x1b[6;6~", kPageDown, kCtrlShift},
    {"\x1b[6;7~", kPageDown, kCtrlAlt}, {"\x1b[6;8~", kPageDown, kCtrlAltShift},
    {"\x1b[6$", kPageDown, kShift}, {"\x1b[6^", kPageDown, kCtrl}, {"\x1b[6@", kPageDown, kCtrlShift},
    {"\x1b[7~", kHome}, {"\x1b[7;2~", kHome, kShift}, {"\x1b[7;3~", kHome, kAlt},
    {"\x1b[7;4~", kHome, kAltShift}, {"\x1b[7;5~", kHome, kCtrl}, {"\x1b[7;6~", kHome, kCtrlShift},
    {"\x1b[7;7~", kHome, kCtrlAlt}, {"\x1b[7;8~", kHome, kCtrlAltShift},
    {"\x1b[7$", kHome, kShift}, {"\x1b[7^", kHome, kCtrl}, {"\x1b[7@", kHome, kCtrlShift},
    {"\x1b[8~", kEnd}, {"\x1b[8;2~", kEnd, kShift}, {"\x1b[8;3~", kEnd, kAlt},
    {"\x1b[8;4~", kEnd, kAltShift}, {"\x1b[8;5~", kEnd, kCtrl}, {"\x1b[8;6~", kEnd, kCtrlShift},
    {"\x1b[8;7~", kEnd, kCtrlAlt}, {"\x1b[8;8~", kEnd, kCtrlAltShift},
    {"\x1b[8$", kEnd, kShift}, {"\x1b[8^", kEnd, kCtrl}, {"\x1b[8@", kEnd, kCtrlShift},
    // rxvt's Shift and Ctrl cursor keys.
    {"\x1b[a", kUp, kShift}, {"\x1b[b", kDown, kShift}, {"\x1b[c", kRight, kShift}, {"\x1b[d", kLeft, kShift},
    {"\x1bOa", kUp, kCtrl}, {"\x1bOb", kDown, kCtrl}, {"\x1bOc", kRight, kCtrl}, {"\x1bOd", kLeft, kCtrl},
    // F1-F4: SS3 P-S, the VT220 forms CSI 11~-14~, and their modified forms.
    {"\x1bOP", kF1}, {"\x1b[11~", kF1}, {"\x1b[1;2P", kF1, kShift}, {"\x1bO2P", kF1, kShift},
    {"\x1b[11;2~", kF1, kShift}, {"\x1b[1;3P", kF1, kAlt}, {"\x1bO3P", kF1, kAlt}, {"\x1b[11;3~", kF1, kAlt},
    {"\x1b[1;4P", kF1, kAltShift}, {"\x1bO4P", kF1, kAltShift}, {"\x1b[11;4~", kF1, kAltShift},
    {"\x1b[1;5P", kF1, kCtrl}, {"\x1bO5P", kF1, kCtrl}, {"\x1b[11;5~", kF1, kCtrl},
    {"\x1b[1;6P", kF1, kCtrlShift}, {"\x1bO6P", kF1, kCtrlShift}, {"\x1b[11;6~", kF1, kCtrlShift},
    {"\x1b[1;7P", kF1, kCtrlAlt}, {"\x1bO7P", kF1, kCtrlAlt}, {"\x1b[11;7~", kF1, kCtrlAlt},
    {"\x1b[1;8P", kF1, kCtrlAltShift}, {"\x1bO8P", kF1, kCtrlAltShift}, {"\x1b[11;8~", kF1, kCtrlAltShift},
    {"\x1bOQ", kF2}, {"\x1b[12~", kF2}, {"\x1b[1;2Q", kF2, kShift}, {"\x1bO2Q", kF2, kShift},
    {"\x1b[12;2~", kF2, kShift}, {"\x1b[1;3Q", kF2, kAlt}, {"\x1bO3Q", kF2, kAlt}, {"\x1b[12;3~", kF2, kAlt},
    {"\x1b[1;4Q", kF2, kAltShift}, {"\x1bO4Q", kF2, kAltShift}, {"\x1b[12;4~", kF2, kAltShift},
    {"\x1b[1;5Q", kF2, kCtrl}, {"\x1bO5Q", kF2, kCtrl}, {"\x1b[12;5~", kF2, kCtrl},
    {"\x1b[1;6Q", kF2, kCtrlShift}, {"\x1bO6Q", kF2, kCtrlShift}, {"\x1b[12;6~", kF2, kCtrlShift},
    {"\x1b[1;7Q", kF2, kCtrlAlt}, {"\x1bO7Q", kF2, kCtrlAlt}, {"\x1b[12;7~", kF2, kCtrlAlt},
    {"\x1b[1;8Q", kF2, kCtrlAltShift}, {"\x1bO8Q", kF2, kCtrlAltShift}, {"\x1b[12;8~", kF2, kCtrlAltShift},
    {"\x1bOR", kF3}, {"\x1b[13~", kF3}, {"\x1b[1;2R", kF3, kShift}, {"\x1bO2R", kF3, kShift},
    {"\x1b[13;2~", kF3, kShift}, {"\x1b[1;3R", kF3, kAlt}, {"\x1bO3R", kF3, kAlt}, {"\x1b[13;3~", kF3, kAlt},
    {"\x1b[1;4R", kF3, kAltShift}, {"\x1bO4R", kF3, kAltShift}, {"\x1b[13;4~", kF3, kAltShift},
    {"\x1b[1;5R", kF3, kCtrl}, {"\x1bO5R", kF3, kCtrl}, {"\x1b[13;5~", kF3, kCtrl},
    {"\x1b[1;6R", kF3, kCtrlShift}, {"\x1bO6R", kF3, kCtrlShift}, {"\x1b[13;6~", kF3, kCtrlShift},
    {"\x1b[1;7R", kF3, kCtrlAlt}, {"\x1bO7R", kF3, kCtrlAlt}, {"\x1b[13;7~", kF3, kCtrlAlt},
    {"\x1b[1;8R", kF3, kCtrlAltShift}, {"\x1bO8R", kF3, kCtrlAltShift}, {"\x1b[13;8~", kF3, kCtrlAltShift},
    {"\x1bOS", kF4}, {"\x1b[14~", kF4}, {"\x1b[1;2S", kF4, kShift}, {"\x1bO2S", kF4, kShift},
    {"\x1b[14;2~", kF4, kShift}, {"\x1b[1;3S", kF4, kAlt}, {"\x1bO3S", kF4, kAlt}, {"\x1b[14;3~", kF4, kAlt},
    {"\x1b[1;4S", kF4, kAltShift}, {"\x1bO4S", kF4, kAltShift}, {"\x1b[14;4~", kF4, kAltShift},
    {"\x1b[1;5S", kF4, kCtrl}, {"\x1bO5S", kF4, kCtrl}, {"\x1b[14;5~", kF4, kCtrl},
    {"\x1b[1;6S", kF4, kCtrlShift}, {"\x1bO6S", kF4, kCtrlShift}, {"\x1b[14;6~", kF4, kCtrlShift},
    {"\x1b[1;7S", kF4, kCtrlAlt}, {"\x1bO7S", kF4, kCtrlAlt}, {"\x1b[14;7~", kF4, kCtrlAlt},
    {"\x1b[1;8S", kF4, kCtrlAltShift}, {"\x1bO8S", kF4, kCtrlAltShift}, {"\x1b[14;8~", kF4, kCtrlAltShift},
    // The Linux console's F1-F5.
    {"\x1b[[A", kF1}, {"\x1b[[B", kF2}, {"\x1b[[C", kF3}, {"\x1b[[D", kF4}, {"\x1b[[E", kF5},
    // F5-F12 by their VT220 numbers, and their modified forms.
    {"\x1b[15~", kF5}, {"\x1b[15;2~", kF5, kShift}, {"\x1b[15;3~", kF5, kAlt}, {"\x1b[15;4~", kF5, kAltShift},
    {"\x1b[15;5~", kF5, kCtrl}, {"\x1b[15;6~", kF5, kCtrlShift}, {"\x1b[15;7~", kF5, kCtrlAlt},
    {"\x1b[15;8~", kF5, kCtrlAltShift}, {"\x1b[15^", kF5, kCtrl}, {"\x1b[15@", kF5, kCtrlShift},
    {"\x1b[17~", kF6}, {"\x1b[17;2~", kF6, kShift}, {"\x1b[17;3~", kF6, kAlt}, {"\x1b[17;4~", kF6, kAltShift},
    {"\x1b[17;5~", kF6, kCtrl}, {"\x1b[17;6~", kF6, kCtrlShift}, {"\x1b[17;7~", kF6, kCtrlAlt},
    {"\x1b[17;8~", kF6, kCtrlAltShift}, {"\x1b[17^", kF6, kCtrl}, {"\x1b[17@", kF6, kCtrlShift},
    {"\x1b[18~", kF7}, {"\x1b[18;2~", kF7, kShift}, {"\x1b[18;3~", kF7, kAlt}, {"\x1b[18;4~", kF7, kAltShift},
    {"\x1b[18;5~", kF7, kCtrl}, {"\x1b[18;6~", kF7, kCtrlShift}, {"\x1b[18;7~", kF7, kCtrlAlt},
    {"\x1b[18;8~", kF7, kCtrlAltShift}, {"\x1b[18^", kF7, kCtrl}, {"\x1b[18@", kF7, kCtrlShift},
    {"\x1b[19~", kF8}, {"\x1b[19;2~", kF8, kShift}, {"\x1b[19;3~", kF8, kAlt}, {"\x1b[19;4~", kF8, kAltShift},
    {"\x1b[19;5~", kF8, kCtrl}, {"\x1b[19;6~", kF8, kCtrlShift}, {"\x1b[19;7~", kF8, kCtrlAlt},
    {"\x1b[19;8~", kF8, kCtrlAltShift}, {"\x1b[19^", kF8, kCtrl}, {"\x1b[19@", kF8, kCtrlShift},
    {"\x1b[20~", kF9}, {"\x1b[20;2~", kF9, kShift}, {"\x1b[20;3~", kF9, kAlt}, {"\x1b[20;4~", kF9, kAltShift},
    {"\x1b[20;5~", kF9, kCtrl}, {"\x1b[20;6~", kF9, kCtrlShift}, {"\x1b[20;7~", kF9, kCtrlAlt},
    {"\x1b[20;8~", kF9, kCtrlAltShift}, {"\x1b[20^", kF9, kCtrl}, {"\x1b[20@", kF9, kCtrlShift},
    {"\x1b[21~", kF10}, {"\x1b[21;2~", kF10, kShift}, {"\x1b[21;3~", kF10, kAlt},
    {"\x1b[21;4~", kF10, kAltShift}, {"\x1b[21;5~", kF10, kCtrl}, {"\x1b[21;6~", kF10, kCtrlShift},
    {"\x1b[21;7~", kF10, kCtrlAlt}, {"\x1b[21;8~", kF10, kCtrlAltShift}, {"\x1b[21^", kF10, kCtrl},
    {"\x1b[21@", kF10, kCtrlShift},
    {"\x1b[23~", kF11}, {"\x1b[23;2~", kF11, kShift}, {"\x1b[23;3~", kF11, kAlt},
    {"\x1b[23;4~", kF11, kAltShift}, {"\x1b[23;5~", kF11, kCtrl}, {"\x1b[23;6~", kF11, kCtrlShift},
    {"\x1b[23;7~", kF11, kCtrlAlt}, {"\x1b[23;8~", kF11, kCtrlAltShift}, {"\x1b[23^", kF11, kCtrl},
    {"\x1b[23@", kF11, kCtrlShift},
    {"\x1b[24~", kF12}, {"\x1b[24;2~", kF12, kShift}, {"\x1b[24;3~", kF12, kAlt},
    {"\x1b[24;4~", kF12, kAltShift}, {"\x1b[24;5~", kF12, kCtrl}, {"\x1b[24;6~", kF12, kCtrlShift},
    {"\x1b[24;7~", kF12, kCtrlAlt}, {"\x1b[24;8~", kF12, kCtrlAltShift}, {"\x1b[24^", kF12, kCtrl},
    {"\x1b[24@", kF12, kCtrlShift},
    // rxvt's Shift-F3 to Shift-F10 (the Linux console's F13 and up).
    {"\x1b[25~", kF3, kShift}, {"\x1b[26~", kF4, kShift}, {"\x1b[28~", kF5, kShift}, {"\x1b[29~", kF6, kShift},
    {"\x1b[31~", kF7, kShift}, {"\x1b[32~", kF8, kShift}, {"\x1b[33~", kF9, kShift}, {"\x1b[34~", kF10, kShift},
    // Shift-Tab.
    {"\x1b[Z", PcKey::tab, kShift},
    // The numeric keypad in application mode: its Enter, and the digits and signs it still types.
    {"\x1bOM", PcKey::kpEnter}, {"\x1bOp", '0'}, {"\x1bOq", '1'}, {"\x1bOr", '2'}, {"\x1bOs", '3'},
    {"\x1bOt", '4'}, {"\x1bOu", '5'}, {"\x1bOv", '6'}, {"\x1bOw", '7'}, {"\x1bOx", '8'}, {"\x1bOy", '9'},
    {"\x1bOj", '*'}, {"\x1bOk", '+'}, {"\x1bOl", ','}, {"\x1bOm", '-'}, {"\x1bOn", '.'}, {"\x1bOo", '/'},
    {"\x1bOX", '='},
    // The keypad's middle key without Num Lock.
    {"\x1b[G", PcKey::kp5}, {"\x1b[E", PcKey::kp5}, {"\x1bOE", PcKey::kp5},
};
// clang-format on

constexpr std::array kFunctionKeys = {kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12};

}  // namespace

// The rows are grouped by kind of key, not sorted by sequence, so a binary search over them would
// fail. A row may carry a character instead of a key: Esc O p types '0', while the keypad's Enter,
// Esc O M, has a key of its own.
std::span<const KeySequence> commonKeySequences() {
  // The span views the static table without copying it and stays valid for the whole run. Its
  // length comes from the array's type, so a new row is included with no count to update.
  return kCommon;
}

// Xterm sends 1 plus a sum of bits: Shift 1, Alt 2, Ctrl 4 and Meta 8. The parameter has to be at
// least 1, which means no modifiers; 0 would become -1, whose bits are all set, and read as all
// three.
PcModifiers xtermModifiers(int parameter) {
  const int bits = parameter - 1;
  // Each bit is tested on its own, so the parameters combine freely: 6 leaves 5, which is 4 + 1,
  // Ctrl and Shift. Meta counts as Alt, so 3 (bits 2), 9 (bits 8) and 11 (bits 10) all give Alt
  // alone. Higher bits are ignored.
  return {.shift = (bits & 1) != 0, .ctrl = (bits & 4) != 0, .alt = (bits & (2 | 8)) != 0};
}

// Takes the number printed on the key, 1 to 12, not the number in an escape sequence: F5 is 5 here
// and 15 there. The lookup goes through an array, so it does not depend on the values PcKey gives
// its function keys.
PcKey functionKey(int number) {
  // Number 1 is index 0 and 12 is index 11. A number outside that range throws std::out_of_range
  // from at(): 13 is past the end, and 0 becomes -1, which the cast turns into a huge index.
  return kFunctionKeys.at(static_cast<std::size_t>(number - 1));
}

}  // namespace vellora::terminal
