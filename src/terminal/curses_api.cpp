#include "terminal/curses_api.h"

#include <cstring>

// <term.h> defines a macro for every capability name (bell, lines, columns ...), so it stays in
// this file.
#include <term.h>

namespace vellora::terminal::curses {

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

// Looked up on its own, before newterm: newterm leaks its half-built screen when the type is
// unknown. The description found is dropped again; newterm reads its own.
TerminalType checkTerminalType(int fd) {
  TERMINAL* const previous = cur_term;
  int status = 0;
  if (setupterm(nullptr, fd, &status) != OK) {
    // 1: the description is a hardcopy terminal's; 0: there is none (or only a generic one, which
    // says too little to use); -1: there is no terminal database at all.
    return status == 1 ? TerminalType::cannotAddress : TerminalType::unknown;
  }
  const bool usable = validCapability(tigetstr("cup")) && validCapability(tigetstr("clear"));
  del_curterm(set_curterm(previous));
  return usable ? TerminalType::usable : TerminalType::cannotAddress;
}

}  // namespace vellora::terminal::curses
