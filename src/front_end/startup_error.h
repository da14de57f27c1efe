#pragma once

#include <stdexcept>
#include <string>

namespace vellora {

// The machine cannot run the game at all (no terminal, no display, a terminal type without a
// description, a terminal that cannot place the cursor): the program says `what()`, a plain sentence
// that starts with "vellora: ", on standard error and ends with status 1, before anything is drawn.
// Thrown by a front end's constructor, which checks what it needs and takes nothing over yet.
class StartupError : public std::runtime_error {
 public:
  explicit StartupError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace vellora
