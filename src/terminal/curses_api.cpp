#include "terminal/curses_api.h"

#include <cstring>

// <term.h> defines a macro for every capability name (bell, lines, columns ...), so it stays in
// this file.
#include <term.h>

namespace vellora::curses {

bool validCapability(const char* s) {
  return s != nullptr && s != reinterpret_cast<const char*>(-1);
}

std::string withoutPadding(const char* s) {
  std::string out;
  for (const char* p = s; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    out.push_back(*p);
  }
  return out;
}

// newterm leaks its half-built screen when the terminal type is unknown, so the type is looked up
// on its own first.
bool terminalTypeKnown(int fd) {
  TERMINAL* const previous = cur_term;
  int status = 0;
  if (setupterm(nullptr, fd, &status) != OK) {
    return false;
  }
  del_curterm(set_curterm(previous));
  return true;
}

}  // namespace vellora::curses
