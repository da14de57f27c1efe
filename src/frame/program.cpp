// Placeholder until the frame lands.
#include "frame/program.h"

namespace vellora {
int runProgram() { return 0; }
}  // namespace vellora
