// The factory of front ends: the one place that knows every backend. A new front end is one line
// in kFrontEnds.
#include "runner/front_ends.h"

#include <memory>

#include "audio_sdl/audio_sdl.h"
#include "audio_sdl/bell.h"
#include "speech/speech.h"
#include "terminal/line_mode.h"
#include "terminal/terminal.h"
#include "window/window.h"

namespace vellora {

namespace {

std::unique_ptr<NativeFrontEnd> makeTerminal(const FrontEndSettings& settings) {
  if (settings.screen_reader) {
    return std::make_unique<terminal::LineMode>(settings);
  }
  return std::make_unique<terminal::Terminal>(settings);
}

std::unique_ptr<NativeFrontEnd> makeWindow(const FrontEndSettings& settings) {
  auto window = std::make_unique<window::Window>(settings, std::make_unique<sdl_audio::Bell>());
  // The window speaks through speech-dispatcher; without it the game still plays.
  if (settings.screen_reader) {
    window->setListener(speech::openSpeech());
  }
  return window;
}

constexpr FrontEndChoice kFrontEnds[] = {
    // With a screen reader, the line mode: plain lines, which a pipe or a file takes as well as a
    // terminal.
    {"terminal", "play in the terminal (the default when started from one)", Place::terminal, Place::lines,
     makeTerminal},
    {"window",
     "play in a 640 x 480 window with the original font and colours\n"
     "(the default when started from a desktop, without a terminal)",
     Place::display, Place::display, makeWindow},
};

}  // namespace

const Backends& nativeBackends() {
  static const Backends backends{kFrontEnds, sdl_audio::startSdlToneOutput};
  return backends;
}

}  // namespace vellora
