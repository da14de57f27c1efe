/*
 * Checks how command-line arguments become options or an error, and how a front end is then
 * chosen. Argument lists go through parse(): an accepted one must give options and no error, a
 * refused one an error and no options. The front-end test skips parsing and passes made-up
 * surroundings to chooseFrontEnd, so terminal and desktop starts can be tried in one run.
 */
#include "program/options.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace vellora {
namespace {

// Taking a vector lets a test write its arguments as a braced list, with {} for none. The views
// refer to string literals, so they stay valid after the vector is gone.
ParsedOptions parse(std::vector<std::string_view> arguments) {
  return parseOptions(arguments);
}

TEST(Options, NoArgumentsPlayWithTheChosenFrontEnd) {
  const ParsedOptions parsed = parse({});
  ASSERT_TRUE(parsed.options);
  EXPECT_EQ(parsed.options->action, Options::Action::play);
  EXPECT_FALSE(parsed.options->front_end);
  // 0 means that no scale was asked for; it cannot come from the command line, because "--scale 0"
  // is refused below.
  EXPECT_EQ(parsed.options->settings.scale, 0);
  EXPECT_FALSE(parsed.options->settings.theme_colors);
}

TEST(Options, AcceptedForms) {
  struct Case {
    std::vector<std::string_view> arguments;
    Options::Action action;
    std::optional<FrontEndKind> front_end;
    int scale;
    bool theme_colors;
    bool screen_reader = false;
  };
  // A value may follow its option or be joined to it by "=", and repeating the same front end is
  // accepted, while naming both is refused.
  const Case cases[] = {
      {{"--help"}, Options::Action::help, std::nullopt, 0, false},
      {{"-h"}, Options::Action::help, std::nullopt, 0, false},
      {{"--version"}, Options::Action::version, std::nullopt, 0, false},
      {{"--terminal"}, Options::Action::play, FrontEndKind::terminal, 0, false},
      {{"--window", "--scale", "3"}, Options::Action::play, FrontEndKind::window, 3, false},
      {{"--scale=2", "--window"}, Options::Action::play, FrontEndKind::window, 2, false},
      {{"--window", "--window"}, Options::Action::play, FrontEndKind::window, 0, false},
      {{"--colors=terminal"}, Options::Action::play, std::nullopt, 0, true},
      {{"--screen-reader"}, Options::Action::play, std::nullopt, 0, false, true},
      {{"--window", "--screen-reader"}, Options::Action::play, FrontEndKind::window, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const ParsedOptions parsed = parse(c.arguments);
    // ASSERT leaves the test here, since the lines below dereference the options.
    ASSERT_TRUE(parsed.options);
    EXPECT_FALSE(parsed.error);
    EXPECT_EQ(parsed.options->action, c.action);
    EXPECT_EQ(parsed.options->front_end, c.front_end);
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
  // A bad value is named in quotes without its option, so an empty one shows as '', while a
  // missing one names --scale itself. The last row shows that --help does not hide a bad argument
  // after it.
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
    // rfind from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(message.rfind("vellora: ", 0), 0u) << message;
    EXPECT_NE(message.find(c.named), std::string::npos) << message;
    EXPECT_NE(message.find("--help"), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
}

TEST(Options, HelpAndVersionTexts) {
  EXPECT_EQ(usageText().rfind("Usage: vellora", 0), 0u);
  for (const char* option :
       {"--terminal", "--window", "--scale", "--colors=terminal", "--screen-reader", "--help", "--version"}) {
    EXPECT_NE(usageText().find(option), std::string::npos) << option;
  }
  const std::string version = versionText();
  ASSERT_EQ(version.rfind("vellora ", 0), 0u) << version;
  EXPECT_EQ(version.back(), '\n');
  // The prefix has 8 characters, and the first one after it that is neither digit nor point must
  // be the final newline. For "vellora 1.2\n" that is index 11 of a string of 12.
  EXPECT_EQ(version.find_first_not_of("0123456789.", 8), version.size() - 1) << version;
}

TEST(FrontEndChoice, AskedForWinsThenTerminalThenDisplay) {
  struct Case {
    std::optional<FrontEndKind> asked;
    Surroundings where;
    std::optional<FrontEndKind> chosen;
  };
  // Either stream on a terminal is enough for the terminal, even with a display. A front end that
  // was asked for is kept even where its surroundings are missing.
  const Case cases[] = {
      {std::nullopt, {true, true, true}, FrontEndKind::terminal},
      {std::nullopt, {false, true, true}, FrontEndKind::terminal},  // answers piped in
      {std::nullopt, {true, false, true}, FrontEndKind::terminal},  // output captured
      {std::nullopt, {false, false, true}, FrontEndKind::window},   // from a desktop menu
      {std::nullopt, {false, false, false}, std::nullopt},
      {FrontEndKind::window, {true, true, false}, FrontEndKind::window},
      {FrontEndKind::terminal, {false, false, true}, FrontEndKind::terminal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.where.stdin_is_terminal << c.where.stdout_is_terminal
                                    << c.where.display_reachable);
    EXPECT_EQ(chooseFrontEnd(c.asked, c.where), c.chosen);
  }
}

}  // namespace
}  // namespace vellora
