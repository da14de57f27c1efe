#pragma once

// The terminal backend's one way in to ncursesw, and the few helpers its parts share.

// The pseudo-function macros of curses (clear(), erase(), timeout() ...) would rewrite ordinary
// member calls such as std::deque::clear().
#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <ncurses.h>

#include <string>

namespace vellora::terminal::curses {

// tigetstr's answer names a capability the terminal has (not absent, not cancelled).
bool validCapability(const char* s);
// A terminfo string without its "$<..>" padding, which only tputs understands.
std::string withoutPadding(const char* s);
// What the terminal description of $TERM, looked up for the terminal on `fd`, says about playing
// there: without one the type is unknown; the game needs cursor addressing and a way to clear.
enum class TerminalType { usable, unknown, cannotAddress };
TerminalType checkTerminalType(int fd);

}  // namespace vellora::terminal::curses
