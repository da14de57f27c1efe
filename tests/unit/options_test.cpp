/*
 * Checks how the command line becomes a set of options, and how those options together with the
 * surroundings pick a front end. Most tests walk a table of cases: the arguments go through
 * parseOptions, and the result is either a filled set of options or an error with its message. The
 * selection tests feed the parsed front end and settings on into chooseFrontEnd, which also gets a
 * description of the terminals, the display and the waiting answers. The tables use the program's
 * own list of front ends, except in the last test, which supplies a list with an extra entry.
 */
#include "runner/options.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace vellora {
namespace {

std::span<const FrontEndChoice> frontEnds() {
  return nativeBackends().front_ends;
}

ParsedOptions parse(std::vector<std::string_view> arguments) {
  return parseOptions(arguments, frontEnds());
}

// The name of a chosen front end, "" for none.
std::string_view nameOf(const FrontEndChoice* choice) {
  // Mapping null to an empty view lets the tables write "" for no front end and compare it like a
  // name, without dereferencing a null pointer.
  return choice == nullptr ? std::string_view() : choice->name;
}

TEST(Options, NoArgumentsPlayWithTheChosenFrontEnd) {
  const ParsedOptions parsed = parse({});
  ASSERT_TRUE(parsed.options);
  EXPECT_EQ(parsed.options->action, Options::Action::play);
  // Null means that no front end was asked for, which leaves the choice to chooseFrontEnd.
  EXPECT_EQ(parsed.options->front_end, nullptr);
  // Zero can stand for no scale given because a typed "--scale 0" is refused, as a later table
  // checks.
  EXPECT_EQ(parsed.options->settings.scale, 0);
  EXPECT_FALSE(parsed.options->settings.theme_colors);
}

TEST(Options, AcceptedForms) {
  struct Case {
    std::vector<std::string_view> arguments;
    Options::Action action;
    std::string_view front_end;
    int scale;
    bool theme_colors;
    bool screen_reader = false;
  };
  // A value may follow --scale as its own argument or after an equals sign, and the order of
  // options does not matter. Repeating the same front end is accepted; naming two different ones
  // is an error.
  const Case cases[] = {
      {{"--help"}, Options::Action::help, "", 0, false},
      {{"-h"}, Options::Action::help, "", 0, false},
      {{"--version"}, Options::Action::version, "", 0, false},
      {{"--terminal"}, Options::Action::play, "terminal", 0, false},
      {{"--window", "--scale", "3"}, Options::Action::play, "window", 3, false},
      {{"--scale=2", "--window"}, Options::Action::play, "window", 2, false},
      {{"--window", "--window"}, Options::Action::play, "window", 0, false},
      {{"--colors=terminal"}, Options::Action::play, "", 0, true},
      {{"--screen-reader"}, Options::Action::play, "", 0, false, true},
      {{"--window", "--screen-reader"}, Options::Action::play, "window", 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const ParsedOptions parsed = parse(c.arguments);
    // A failed ASSERT leaves the whole test, so the options are not dereferenced when empty, and
    // later rows do not run.
    ASSERT_TRUE(parsed.options);
    EXPECT_FALSE(parsed.error);
    EXPECT_EQ(parsed.options->action, c.action);
    EXPECT_EQ(nameOf(parsed.options->front_end), c.front_end);
    EXPECT_EQ(parsed.options->settings.scale, c.scale);
    EXPECT_EQ(parsed.options->settings.theme_colors, c.theme_colors);
    EXPECT_EQ(parsed.options->settings.screen_reader, c.screen_reader);
  }
}

TEST(Options, RefusedFormsNameWhatWasWrongOnOneLine) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string_view named;
  };
  // The quotes are part of the expected text, so an empty value as in "--scale=" must still show
  // up as ''. The last row shows that --help does not hide a bad argument after it.
  const Case cases[] = {
      {{"--frobnicate"}, "'--frobnicate'"},
      {{"-x"}, "'-x'"},
      {{"answers.txt"}, "'answers.txt'"},
      {{"--scale"}, "--scale"},
      {{"--scale", "0"}, "'0'"},
      {{"--scale", "17"}, "'17'"},
      {{"--scale=2x"}, "'2x'"},
      {{"--scale="}, "''"},
      {{"--colors=game"}, "'game'"},
      {{"--screen-reader=yes"}, "'--screen-reader=yes'"},
      {{"--terminal", "--window"}, "--terminal and --window"},
      {{"--help", "--bogus"}, "'--bogus'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const ParsedOptions parsed = parse(c.arguments);
    EXPECT_FALSE(parsed.options);
    ASSERT_TRUE(parsed.error);
    const std::string& message = parsed.error->message;
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ(message.rfind("vellora: ", 0), 0u) << message;
    EXPECT_NE(message.find(c.named), std::string::npos) << message;
    EXPECT_NE(message.find("--help"), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
}

TEST(Options, HelpAndVersionTexts) {
  const std::string usage = usageText(frontEnds());
  EXPECT_EQ(usage.rfind("Usage: vellora [--terminal | --window] [--scale N]", 0), 0u) << usage;
  // The leading line break and the exact run of spaces pin the layout: each of these descriptions
  // starts after 21 characters, as in 2 + 10 for --terminal plus 9 spaces.
  for (const char* option :
       {"\n  --terminal         play in the terminal", "\n  --window           play in a 640",
        "\n                     (the default when started from a desktop", "--scale", "--colors=terminal",
        "--screen-reader", "--help", "--version"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
  const std::string version = versionText();
  ASSERT_EQ(version.rfind("vellora ", 0), 0u) << version;
  EXPECT_EQ(version.back(), '\n');
  // The prefix "vellora " takes 8 characters, so the search starts at the number. The first
  // character that is neither digit nor dot must be the final line break: for "vellora 1.2\n",
  // index 11 of 12 characters.
  EXPECT_EQ(version.find_first_not_of("0123456789.", 8), version.size() - 1) << version;
}

TEST(FrontEndChoice, AskedForWinsThenTerminalThenLinesThenDisplay) {
  struct Case {
    std::vector<std::string_view> arguments;
    // Standard input and output are terminals, a display is reachable, standard input holds answers.
    Surroundings where;
    std::string_view chosen;
  };
  // A front end asked for wins even where its place is missing, as --window does here without a
  // display. Otherwise one terminal among standard input and output is enough for "terminal". With
  // neither, waiting answers select it only under --screen-reader: false, false, true, true gives
  // "window" without that option and "terminal" with it.
  const Case cases[] = {
      {{}, {true, true, true}, "terminal"},
      {{}, {false, true, true, true}, "terminal"},  // answers piped in
      {{}, {true, false, true}, "terminal"},        // output captured
      {{}, {false, false, true}, "window"},         // from a desktop menu
      {{}, {false, false, true, true}, "window"},   // answers for the window
      {{}, {false, false, false, true}, ""},        // the full screen needs a terminal
      {{}, {false, false, false}, ""},
      {{"--window"}, {true, true, false}, "window"},
      {{"--terminal"}, {false, false, true}, "terminal"},
      // The line mode needs no terminal: answers from a pipe or a file, lines to another.
      {{"--screen-reader"}, {true, true, true}, "terminal"},
      {{"--screen-reader"}, {false, false, false, true}, "terminal"},
      {{"--screen-reader"}, {false, false, true, true}, "terminal"},
      {{"--screen-reader"}, {false, false, true}, "window"},  // speech, from a desktop menu
      {{"--screen-reader"}, {false, false, false}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << testing::PrintToString(c.arguments) << c.where.stdin_is_terminal
                                    << c.where.stdout_is_terminal << c.where.display_reachable
                                    << c.where.stdin_holds_answers);
    const ParsedOptions asked = parse(c.arguments);
    ASSERT_TRUE(asked.options);
    // The settings go in beside the front end because screen_reader changes which surroundings
    // suit the terminal.
    EXPECT_EQ(nameOf(chooseFrontEnd(asked.options->front_end, asked.options->settings, c.where, frontEnds())),
              c.chosen);
  }
}

// A front end added to the factory is named on the command line, listed in the help, and chosen in
// its place's turn, with no other change.
TEST(FrontEndChoice, ANewFrontEndIsOneLineInTheFactory) {
  // The order of entries matters: the usage line checked below lists the alternatives in this same
  // order.
  const FrontEndChoice front_ends[] = {
      {"terminal", "play in the terminal", Place::terminal, Place::lines, nullptr},
      {"braille", "play on a braille display", Place::terminal, Place::terminal, nullptr},
      {"window", "play in a window", Place::display, Place::display, nullptr},
  };
  const ParsedOptions parsed = parseOptions({"--braille"}, front_ends);
  ASSERT_TRUE(parsed.options);
  EXPECT_EQ(nameOf(parsed.options->front_end), "braille");
  EXPECT_NE(usageText(front_ends).find("[--terminal | --braille | --window]"), std::string::npos);
  EXPECT_NE(usageText(front_ends).find("\n  --braille          play on a braille display\n"),
            std::string::npos);
  const ParsedOptions both = parseOptions({"--braille", "--window"}, front_ends);
  ASSERT_TRUE(both.error);
  EXPECT_NE(both.error->message.find("--braille and --window"), std::string::npos);
  // Neither standard stream is a terminal, so the first two entries are passed over and the
  // reachable display selects the third.
  EXPECT_EQ(nameOf(chooseFrontEnd(nullptr, {}, {false, false, true}, front_ends)), "window");
}

}  // namespace
}  // namespace vellora
