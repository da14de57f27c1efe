/*
 * Checks how the sixteen colour numbers become terminal colours under different kinds of colour
 * support. For the 256-colour mode the expected channels are worked out here from the index, and
 * the model's choice is measured against kPalette and against the other fixed entries. The
 * remaining tests feed tables of cases to terminalColor and colorModeFor.
 */
#include "terminal/palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

namespace vellora::terminal {
namespace {

// The fixed part of xterm's 256-colour palette (the 6 x 6 x 6 cube from 16, then 24 greys from 232),
// stated here on its own so that a fault in the terminal's model of it shows.
std::array<int, 3> xtermChannels(int index) {
  if (index >= 232) {
    const int grey = 8 + 10 * (index - 232);
    return {grey, grey, grey};
  }
  constexpr int kLevels[6] = {0, 95, 135, 175, 215, 255};
  // The offset is read as three base-6 digits, red first: index 110 gives 94, digits 2, 3, 4, so
  // {135, 175, 215}. An index below 16 would go negative and read outside kLevels.
  const int cube = index - 16;
  return {kLevels[cube / 36], kLevels[cube / 6 % 6], kLevels[cube % 6]};
}

// Shifts bind tighter than &, so each byte is moved down before it is masked: 0xAA5500 gives {170,
// 85, 0}.
std::array<int, 3> channels(std::uint32_t rgb) {
  return {static_cast<int>(rgb >> 16 & 0xFF), static_cast<int>(rgb >> 8 & 0xFF),
          static_cast<int>(rgb & 0xFF)};
}

// The distance is the largest difference in one channel, not a sum: {0, 0, 175} against {0, 0,
// 170} is 5.
int channelError(const std::array<int, 3>& a, const std::array<int, 3>& b) {
  int worst = 0;
  for (int i = 0; i < 3; ++i) {
    worst = std::max(worst, std::abs(a[static_cast<std::size_t>(i)] - b[static_cast<std::size_t>(i)]));
  }
  return worst;
}

TEST(Palette, FixedIndexesAreTheNearestOfTheFixedPaletteWithinTenInAChannel) {
  for (int color = 0; color < 16; ++color) {
    SCOPED_TRACE(color);
    const TerminalColor shown = terminalColor(color, ColorMode::fixed256);
    // An ASSERT, since a smaller number must not go on to xtermChannels.
    ASSERT_GE(shown.number, 16) << "an index that terminal themes remap";
    EXPECT_FALSE(shown.bold);
    const std::array<int, 3> wanted = channels(kPalette[static_cast<std::size_t>(color)]);
    const int error = channelError(xtermChannels(shown.number), wanted);
    EXPECT_LE(error, 10);
    // Equal distances pass, so the model may pick either of two tied entries.
    for (int other = 16; other < 256; ++other) {
      EXPECT_GE(channelError(xtermChannels(other), wanted), error) << "index " << other << " is nearer";
    }
  }
  EXPECT_EQ(backgroundColor(ColorMode::fixed256), 16) << "the background is a true black";
}

TEST(Palette, FewerColoursKeepTheTerminalsStandardOnes) {
  struct Case {
    int color;
    ColorMode mode;
    TerminalColor shown;
  };
  // ANSI numbers swap blue and red, cyan and brown; 8 colours show the bright half bold.
  const Case cases[] = {
      {1, ColorMode::sixteen, {4, false}},   {4, ColorMode::sixteen, {1, false}},
      {6, ColorMode::sixteen, {3, false}},   {9, ColorMode::sixteen, {12, false}},
      {14, ColorMode::sixteen, {11, false}}, {15, ColorMode::sixteen, {15, false}},
      {1, ColorMode::eight, {4, false}},     {9, ColorMode::eight, {4, true}},
      {14, ColorMode::eight, {3, true}},     {8, ColorMode::none, {0, true}},
      {7, ColorMode::none, {7, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "colour " << c.color << ", mode " << static_cast<int>(c.mode));
    EXPECT_EQ(terminalColor(c.color, c.mode), c.shown);
  }
  EXPECT_EQ(backgroundColor(ColorMode::sixteen), 0);
  EXPECT_EQ(backgroundColor(ColorMode::eight), 0);
}

TEST(Palette, ModeFollowsTheColoursOfTheTerminalAndTheChoiceOfThemeColours) {
  struct Case {
    int colors;
    bool theme_colors;
    ColorMode mode;
  };
  // Theme colours turn 256 into sixteen but leave 8 alone; 88 is short of 256 and also falls to
  // sixteen.
  const Case cases[] = {
      {256, false, ColorMode::fixed256}, {16777216, false, ColorMode::fixed256},
      {256, true, ColorMode::sixteen},   {88, false, ColorMode::sixteen},
      {16, false, ColorMode::sixteen},   {8, false, ColorMode::eight},
      {8, true, ColorMode::eight},       {0, false, ColorMode::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.colors << " colours" << (c.theme_colors ? ", theme colours" : ""));
    EXPECT_EQ(colorModeFor(c.colors, c.theme_colors), c.mode);
  }
}

}  // namespace
}  // namespace vellora::terminal
