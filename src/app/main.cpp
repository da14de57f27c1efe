// The executable: the one place that knows every backend it is built with.
#include <memory>

#include "audio_sdl/audio_sdl.h"
#include "program/front_end.h"
#include "program/program.h"
#include "terminal/terminal.h"

namespace {

std::unique_ptr<vellora::FrontEnd> makeFrontEnd(vellora::FrontEndKind kind,
                                                const vellora::FrontEndSettings&) {
  switch (kind) {
    case vellora::FrontEndKind::terminal:
      return std::make_unique<vellora::Terminal>();
    case vellora::FrontEndKind::window:
      break;
  }
  throw vellora::StartupError("vellora: this program was built without that front end");
}

}  // namespace

int main(int argc, char** argv) {
  return vellora::runProgram(argc, argv, {makeFrontEnd, vellora::startSdlToneOutput});
}
