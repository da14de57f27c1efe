#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "front_end/settings.h"
#include "runner/front_ends.h"

namespace vellora {

// What the command line asks for.
struct Options {
  enum class Action { play, help, version };
  Action action = Action::play;
  // --terminal, --window or another front end's name; none lets the program choose from where it
  // was started.
  const FrontEndChoice* front_end = nullptr;
  FrontEndSettings settings;
};

// A command line that cannot be followed: `message` is one line for standard error, naming what was
// wrong; the program then ends with status 2.
struct UsageError {
  std::string message;
};

// Reads the arguments after the program's name, where `front_ends` are the front ends it may name.
// The result is either the options or the one error found first.
struct ParsedOptions {
  std::optional<Options> options;
  std::optional<UsageError> error;
};
ParsedOptions parseOptions(const std::vector<std::string_view>& arguments,
                           std::span<const FrontEndChoice> front_ends);

// The text of --help and of --version, each ending in a line feed.
std::string usageText(std::span<const FrontEndChoice> front_ends);
std::string versionText();

// Where the program was started, as far as the choice of front end goes.
struct Surroundings {
  bool stdin_is_terminal = false;
  bool stdout_is_terminal = false;
  // DISPLAY or WAYLAND_DISPLAY is set (not empty): a window can be opened.
  bool display_reachable = false;
  // Standard input is a pipe or a file, which holds answers (not /dev/null, nor nothing at all).
  bool stdin_holds_answers = false;
};

// The front end to open: the one asked for; otherwise the first of `front_ends` whose place (with
// `settings`) is at hand, the places tried in this order: a terminal when standard input or output
// is one; lines when a terminal is at hand or standard input holds answers; a display when one is
// reachable. Nothing when none is at hand.
const FrontEndChoice* chooseFrontEnd(const FrontEndChoice* asked, const FrontEndSettings& settings,
                                     const Surroundings& where, std::span<const FrontEndChoice> front_ends);

// The start-up failure's sentence when chooseFrontEnd found nothing to play on.
inline constexpr std::string_view kNowhereToPlay =
    "vellora: no terminal and no display to play on: run it in a terminal, or with DISPLAY set for a window";

}  // namespace vellora
