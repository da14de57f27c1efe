// Placeholder until the pause lands.
#include "console/console.h"

namespace vellora {
void Console::pauseForKey(std::source_location where) { runCommandLine("PAUSE", where); }
void Console::runCommandLine(std::string_view, std::source_location) { keys_.waitKey(); }
}  // namespace vellora
