// Placeholder until the line editor lands.
#include "console/console.h"

namespace vellora {
Real Console::inputNumber(std::string_view, std::source_location where) {
  throw RunError(ErrorCode::inputPastEndOfFile, where);
}
std::string Console::readLine(std::source_location where) {
  throw RunError(ErrorCode::inputPastEndOfFile, where);
}
}  // namespace vellora
