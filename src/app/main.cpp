// The executable: the one place that knows every backend it is built with.
#include <memory>

#include "audio_sdl/audio_sdl.h"
#include "audio_sdl/bell.h"
#include "program/native_front_end.h"
#include "program/program.h"
#include "speech/speech.h"
#include "terminal/line_mode.h"
#include "terminal/terminal.h"
#include "window/window.h"

namespace {

// The screen reader setting acts differently by kind: for the terminal it selects another class,
// while the window stays the same class and gains a transcript.
std::unique_ptr<vellora::NativeFrontEnd> makeFrontEnd(vellora::FrontEndKind kind,
                                                      const vellora::FrontEndSettings& settings) {
  switch (kind) {
    case vellora::FrontEndKind::terminal:
      if (settings.screen_reader) {
        return std::make_unique<vellora::terminal::LineMode>(settings);
      }
      return std::make_unique<vellora::terminal::Terminal>(settings);
    case vellora::FrontEndKind::window: {
      auto bell = std::make_unique<vellora::sdl_audio::Bell>();
      // The bell is handed over here, so the local pointer must not be used after this line.
      auto window = std::make_unique<vellora::window::Window>(settings, std::move(bell));
      // The window speaks through speech-dispatcher; without it the game still plays.
      if (settings.screen_reader) {
        window->setTranscript(vellora::speech::openSpeech());
      }
      return window;
    }
  }
  // Reached only when kind matches no case above, since both cases return.
  throw vellora::StartupError("vellora: this program was built without that front end");
}

}  // namespace

int main(int argc, char** argv) {
  // Passes the functions themselves, so neither a front end nor the tone output is built before
  // runProgram starts; its result becomes the exit status.
  return vellora::runProgram(argc, argv, {makeFrontEnd, vellora::sdl_audio::startSdlToneOutput});
}
