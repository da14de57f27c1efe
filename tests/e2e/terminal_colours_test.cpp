// The colours the real program gives the terminal, read back as palette indexes by the terminal
// emulator: on a 256-colour terminal the fixed indexes nearest to the game's palette (which themes
// leave alone) on a true black, elsewhere the terminal's standard colours, bold for the bright half
// where there are only 8 of them.
#include <array>
#include <string>

#include "e2e/pty_session.h"
#include "terminal/palette.h"

namespace vellora::e2e {
namespace {

// A cell of a known colour: on the title screen, then on the first pass of a round.
struct Sample {
  int row;
  int col;
  int game_colour;
};
constexpr Sample kTitle[] = {
    {2, 25, 4},   // the logo
    {14, 27, 4},  // the name
    {16, 20, 2},  // the version line
    {19, 28, 3},  // the testing credits
    {22, 1, 7},   // the pause prompt
};
constexpr Sample kBet[] = {{1, 1, 3}};                   // "CREDITS"
constexpr Sample kFirstPass[] = {{1, 1, 2}, {2, 2, 9}};  // "YOUR CARDS", the first card

struct TerminalCase {
  const char* term;
  const char* option;           // on the command line, or null
  std::array<short, 16> index;  // of each game colour
  bool bright_is_bold;
  int background;
};
const TerminalCase kTerminals[] = {
    {"xterm-256color", nullptr, terminal::kFixed256Colors, false, 16},
    {"tmux-256color", nullptr, terminal::kFixed256Colors, false, 16},
    // The Linux console's own palette is the PC's already: its 8 colours, bright ones bold.
    {"linux", nullptr, {0, 4, 2, 6, 1, 5, 3, 7, 0, 4, 2, 6, 1, 5, 3, 7}, true, 0},
    // The theme's own 16 colours, as the player asked.
    {"xterm-256color", "--colors=terminal", {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15}, false, 0},
};

void expectColours(const PtySession& session, const TerminalCase& t, const Sample* first,
                   const Sample* last) {
  for (const Sample* s = first; s != last; ++s) {
    SCOPED_TRACE(testing::Message() << "row " << s->row << ", column " << s->col << ", game colour "
                                    << s->game_colour);
    EXPECT_NE(session.charAt(s->row, s->col), "");
    EXPECT_EQ(session.colourIndexAt(s->row, s->col), t.index[static_cast<std::size_t>(s->game_colour)]);
    EXPECT_EQ(session.boldAt(s->row, s->col), t.bright_is_bold && s->game_colour >= 8);
  }
}

void expectBackgroundEverywhere(const PtySession& session, int background) {
  int wrong = 0;
  for (int row = 1; row <= 30; ++row) {
    for (int col = 1; col <= 80; ++col) {
      if (session.backgroundIndexAt(row, col) != background && ++wrong == 1) {
        ADD_FAILURE() << "background " << session.backgroundIndexAt(row, col) << " at row " << row
                      << ", column " << col;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(TerminalColours, EachTerminalTypeGetsItsColourIndexes) {
  for (const TerminalCase& t : kTerminals) {
    SCOPED_TRACE(testing::Message() << t.term << " " << (t.option != nullptr ? t.option : ""));
    Launch launch;
    launch.argv = {gamePath()};
    if (t.option != nullptr) {
      launch.argv.emplace_back(t.option);
    }
    launch.extra_env = {std::string("TERM=") + t.term};
    PtySession session(launch);
    ASSERT_TRUE(session.waitForText(22, "Press any key to continue"));
    expectColours(session, t, std::begin(kTitle), std::end(kTitle));
    expectBackgroundEverywhere(session, t.background);

    session.sendKeys("x");
    ASSERT_TRUE(session.waitForPrompt("BET? "));
    expectColours(session, t, std::begin(kBet), std::end(kBet));
    session.sendKeys("10\r");
    ASSERT_TRUE(session.waitForText(1, "YOUR CARDS"));
    expectColours(session, t, std::begin(kFirstPass), std::end(kFirstPass));
    expectBackgroundEverywhere(session, t.background);
  }
}

}  // namespace
}  // namespace vellora::e2e
