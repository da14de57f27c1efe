/*
 * Turns the way a run ended into a process exit status, and a NO87 value into the line to print.
 */
#include "session/endings.h"

namespace vellora {

int exitStatus(Ending ending, int signal_number) {
  switch (ending) {
    case Ending::normal:
      return 0;
    case Ending::fatalError:
    case Ending::startupFailure:
      return 1;
    case Ending::brk:
      return 130;
    case Ending::stopped:
      // SIGTERM, number 15, gives 143.
      return 128 + signal_number;
    case Ending::lowLevelFailure:
      return 255;
  }
  return 255;
}

std::string no87Line(const char* value) {
  if (value == nullptr) {
    return {};
  }
  std::string_view text(value);
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    return {};
  }
  // Trailing spaces stay; only the leading ones are cut.
  return std::string(text.substr(first)) + "\r\n";
}

}  // namespace vellora
