/*
 * Turns the command line into settings and then picks the front end that will show the game. Both
 * steps work from the same table of front ends, so its names become options, its help texts fill
 * the usage text, and the result points into that table, which must outlive it. Nothing here
 * prints, exits or looks at the environment: errors come back as text, and the facts about
 * terminal, input and display are passed in by the caller.
 */
#include "runner/options.h"

#include <algorithm>
#include <charconv>

namespace vellora {

namespace {

// Larger scales than this make a picture wider than any display.
constexpr int kMaxScale = 16;

constexpr std::string_view kHelpHint = " (try 'vellora --help')";

UsageError usageError(std::string text) {
  return UsageError{"vellora: " + std::move(text) + std::string(kHelpHint)};
}

// The whole text must be the number: "4x" stops before its end, an empty text has no digits and a
// value too large for int is out of range, so all three give nothing. A minus sign is accepted,
// which leaves the range to the caller.
std::optional<int> wholeNumber(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

const FrontEndChoice* frontEndNamed(std::string_view argument, std::span<const FrontEndChoice> front_ends) {
  for (const FrontEndChoice& choice : front_ends) {
    // The prefix test must come first: substr(2) throws on an argument shorter than two
    // characters, such as "-".
    if (argument.substr(0, 2) == "--" && argument.substr(2) == choice.name) {
      return &choice;
    }
  }
  return nullptr;
}

}  // namespace

ParsedOptions parseOptions(const std::vector<std::string_view>& arguments,
                           std::span<const FrontEndChoice> front_ends) {
  Options options;
  const auto fail = [](std::string text) { return ParsedOptions{std::nullopt, usageError(std::move(text))}; };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      // Reading goes on after this, so a bad argument later on still gives an error, and of --help
      // and --version the last one wins.
      options.action = Options::Action::help;
    } else if (argument == "--version") {
      options.action = Options::Action::version;
    } else if (const FrontEndChoice* named = frontEndNamed(argument, front_ends)) {
      // Naming the same front end twice is harmless; only two different entries conflict.
      if (options.front_end != nullptr && options.front_end != named) {
        return fail("--" + std::string(options.front_end->name) + " and --" + std::string(named->name) +
                    " cannot be given together");
      }
      options.front_end = named;
    } else if (argument == "--scale" || argument.starts_with("--scale=")) {
      std::string_view value;
      if (argument == "--scale") {
        if (i + 1 == arguments.size()) {
          return fail("--scale needs a number");
        }
        // Steps over the value so that the loop does not read it as an argument. Whatever follows
        // is taken, so "--scale --window" fails with '--window' as the bad number.
        value = arguments[++i];
      } else {
        value = argument.substr(std::string_view("--scale=").size());
      }
      const std::optional<int> scale = wholeNumber(value);
      if (!scale || *scale < 1 || *scale > kMaxScale) {
        return fail("--scale takes a whole number from 1 to " + std::to_string(kMaxScale) + ", not '" +
                    std::string(value) + "'");
      }
      options.settings.scale = *scale;
    } else if (argument.starts_with("--colors=") || argument == "--colors") {
      // The 9 is the length of "--colors=". A bare --colors does not take the next argument; its
      // empty value is refused below.
      const std::string_view value = argument == "--colors" ? std::string_view() : argument.substr(9);
      if (value != "terminal") {
        return fail("--colors takes 'terminal', not '" + std::string(value) + "'");
      }
      options.settings.theme_colors = true;
    } else if (argument == "--screen-reader") {
      options.settings.screen_reader = true;
    } else if (argument.starts_with("-")) {
      return fail("unknown option '" + std::string(argument) + "'");
    } else {
      return fail("unexpected argument '" + std::string(argument) + "'");
    }
  }
  return ParsedOptions{options, std::nullopt};
}

std::string usageText(std::span<const FrontEndChoice> front_ends) {
  // The options' column, and where their explanations start.
  constexpr std::size_t kExplained = 21;
  std::string names;
  std::string explained;
  for (const FrontEndChoice& choice : front_ends) {
    names += (names.empty() ? "--" : " | --") + std::string(choice.name);
    std::string option = "  --" + std::string(choice.name);
    // A name too long for the column still gets one space before its explanation.
    option.resize(std::max(kExplained, option.size() + 1), ' ');
    std::string_view help = choice.help;
    // One output line per line of help. When no line feed is left, `end` is npos, substr takes all
    // the rest, and the loop ends after adding it.
    for (std::size_t end = help.find('\n');; end = help.find('\n')) {
      explained += option + std::string(help.substr(0, end)) + "\n";
      if (end == std::string_view::npos) {
        break;
      }
      help.remove_prefix(end + 1);
      // Further lines have blanks in place of the option, so they align under the first.
      option.assign(kExplained, ' ');
    }
  }
  return "Usage: vellora [" + names +
         "] [--scale N] [--colors=terminal] [--screen-reader]\n"
         "       vellora --help | --version\n"
         "\n"
         "Blackjack on an 80 x 30 text screen, played with typed numbers.\n"
         "\n" +
         explained +
         "  --scale N          show the window's picture N times its size (default: the largest\n"
         "                     that fits the display)\n"
         "  --colors=terminal  use the terminal theme's 16 colours instead of the game's own\n"
         "  --screen-reader    give the game as plain lines for a screen reader: in the terminal a\n"
         "                     line mode with no full-screen drawing (with answers from a pipe or a\n"
         "                     file it needs no terminal); in the window, speech\n"
         "  --help             show this help and exit\n"
         "  --version          show the version and exit\n"
         "\n"
         "Answers may be piped in on standard input. See vellora(6) for the keys and the rules.\n";
}

std::string versionText() {
  // Joined by the compiler, so VELLORA_VERSION has to be a string literal.
  return "vellora " VELLORA_VERSION "\n";
}

const FrontEndChoice* chooseFrontEnd(const FrontEndChoice* asked, const FrontEndSettings& settings,
                                     const Surroundings& where, std::span<const FrontEndChoice> front_ends) {
  if (asked != nullptr) {
    // Not checked against the surroundings.
    return asked;
  }
  const bool terminal_at_hand = where.stdin_is_terminal || where.stdout_is_terminal;
  const auto at_hand = [&](Place place) {
    switch (place) {
      case Place::terminal:
        return terminal_at_hand;
      case Place::lines:
        return terminal_at_hand || where.stdin_holds_answers;
      case Place::display:
        return where.display_reachable;
    }
    return false;
  };
  // Places are the outer loop, so their order outranks the table's. With a display, answers in a
  // pipe and no terminal, --screen-reader picks the entry that shows lines before one that needs
  // the display.
  for (const Place place : {Place::terminal, Place::lines, Place::display}) {
    for (const FrontEndChoice& choice : front_ends) {
      if (at_hand(place) && choice.placeWith(settings) == place) {
        return &choice;
      }
    }
  }
  return nullptr;
}

}  // namespace vellora
