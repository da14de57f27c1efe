// The executable: the one place that knows every backend it is built with.
#include <memory>

#include "audio_sdl/audio_sdl.h"
#include "console/run_error.h"
#include "program/front_end.h"
#include "program/program.h"
#include "terminal/terminal.h"

namespace {

std::unique_ptr<vellora::FrontEnd> makeFrontEnd(vellora::FrontEndKind kind,
                                                const vellora::FrontEndSettings& settings) {
  switch (kind) {
    case vellora::FrontEndKind::terminal:
      return std::make_unique<vellora::Terminal>(settings);
    case vellora::FrontEndKind::window:
      break;
  }
  throw vellora::RunError(vellora::ErrorCode::illegalFunctionCall);
}

}  // namespace

int main(int argc, char** argv) {
  return vellora::runProgram(argc, argv, {makeFrontEnd, vellora::startSdlToneOutput});
}
