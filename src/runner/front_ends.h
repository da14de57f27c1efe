#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "front_end/native_front_end.h"
#include "front_end/settings.h"
#include "front_end/tone_output.h"

namespace vellora {

// Where a front end shows the game, which decides when it is chosen and where answers come from.
enum class Place {
  terminal,  // the terminal the program was started from
  // Plain lines on standard output, whatever it is: the terminal, or a pipe or a file with the
  // answers coming from another (no terminal at all). What is written there stays there.
  lines,
  display,  // a window on the desktop's display
};

// One front end the program can open, as the command line names it (`--name`) and the factory
// makes it. Throws StartupError when it cannot run here.
struct FrontEndChoice {
  std::string_view name;
  // Its line in --help, after the option.
  std::string_view help;
  Place place = Place::terminal;
  // Where it shows the game with --screen-reader.
  Place screen_reader_place = Place::terminal;
  std::unique_ptr<NativeFrontEnd> (*make)(const FrontEndSettings& settings) = nullptr;

  Place placeWith(const FrontEndSettings& settings) const {
    return settings.screen_reader ? screen_reader_place : place;
  }
};

// The backends the program is built with.
struct Backends {
  // In the order the program prefers them when none is asked for.
  std::span<const FrontEndChoice> front_ends;
  ToneOutputFactory tone_output;
};

// The factory: every front end and the sound output this executable is built with.
const Backends& nativeBackends();

}  // namespace vellora
