#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/random.h"
#include "game/game.h"
#include "support/fakes.h"
#include "support/screen_lines.h"

namespace vellora {
namespace {

using test::cardRow;
using test::expectScreen;
using test::Line;
using test::spaces;
using test::trimmedRow;

TEST(TitleScreen, LogoKeepsItsShape) {
  const int lengths[] = {64, 64, 54, 54, 60, 60, 54, 54, 54, 54};
  bool light_shade = false;
  bool medium_shade = false;
  for (int index = 0; index < 10; ++index) {
    SCOPED_TRACE("logo row " + std::to_string(index + 1));
    const std::string row = titleLogoRow(index);
    EXPECT_EQ(static_cast<int>(row.size()), lengths[index]);
    EXPECT_EQ(static_cast<int>(row.find_first_not_of(' ')), 24 - index) << "indentation";
    const auto trailing = row.size() - 1 - row.find_last_not_of(' ');
    EXPECT_TRUE(trailing == 1 || trailing == 2) << trailing << " trailing spaces";
    for (const char c : row) {
      const auto code = static_cast<unsigned char>(c);
      EXPECT_TRUE(code == ' ' || code == 176 || code == 177) << "code " << int{code};
      light_shade = light_shade || code == 176;
      medium_shade = medium_shade || code == 177;
    }
  }
  EXPECT_TRUE(light_shade && medium_shade);
}

TEST(TitleScreen, FillsRowsOneToTwentyOne) {
  test::FakeConsole fake;
  fake.console.setColor(12);
  fake.console.locate(25, 10);
  fake.console.printText("left over", PrintEnding::stay);
  showTitleScreen(fake.console);

  std::vector<Line> lines;
  for (int index = 0; index < 10; ++index) {
    std::string row = titleLogoRow(index);
    row.erase(row.find_last_not_of(' ') + 1);
    lines.push_back({index + 2, row, 4});
  }
  lines.push_back({14, spaces(26) + "VELLORA III for DOS", 4});
  lines.push_back({16, spaces(19) + "Version 3.00  (C) Copyright 2026 Vellora Software", 2});
  lines.push_back({17, spaces(24) + "Created December 2026 by Ansel Pirrow", 2});
  lines.push_back({19, spaces(27) + "Beta Testing provided by", 3});
  lines.push_back({20, spaces(27) + "Marrowind", 3});
  expectScreen(fake.console.screen(), lines);
  EXPECT_EQ(fake.console.screen().getCursor(), (CursorPos{22, 1}));
  EXPECT_EQ(fake.console.screen().color(), 7);
}

// The last line end is made on the bottom row of the scrolling region and scrolls everything up.
const std::vector<Line> kClosingScreen = {
    {14, spaces(19) + "YOU HAVE BEEN KICKED OFF THE TABLE", 9},
    {15, spaces(24) + "THANK YOU FOR PLAYING", 9},
    {26, spaces(44) + "VELLORA v3.00", 3},
    {27, spaces(44) + "(C) 2026 Vellora Software", 4},
    {28, spaces(44) + "Programmed by Ansel Pirrow", 2},
};

TEST(ClosingScreen, EndsScrolledUpOneRow) {
  test::FakeConsole fake;
  fake.console.printText("a round's last line", PrintEnding::lineEnd);
  showClosingScreen(fake.console);
  expectScreen(fake.console.screen(), kClosingScreen);
  EXPECT_EQ(fake.console.screen().getCursor(), (CursorPos{29, 1}));
}

// Keeps a copy of the screen each time a key is waited for, to see what the player saw then.
class WatchingKeys : public test::ScriptedKeys {
 public:
  Key waitKey() override {
    if (screen != nullptr) {
      seen.push_back(*screen);
    }
    return ScriptedKeys::waitKey();
  }

  const TextScreen* screen = nullptr;
  std::vector<TextScreen> seen;
};

struct WatchedConsole : test::ConsoleOn<WatchingKeys> {
  WatchedConsole() { keys.screen = &console.screen(); }
};

struct Deal {
  std::array<Real, 5> player{};
  std::array<Real, 5> dealer{};
};

// The deals of the first `rounds` rounds of a game started at `time`.
std::vector<Deal> dealsAt(const LocalTime& time, int rounds) {
  RandomState random;
  random.randomizeFromTimer(timeOfDay(time));
  std::vector<Deal> deals(static_cast<std::size_t>(rounds));
  for (Deal& deal : deals) {
    for (std::size_t slot = 0; slot < 5; ++slot) {
      deal.player[slot] = random.drawCard();
      deal.dealer[slot] = random.drawCard();
    }
  }
  return deals;
}

// The first time of day whose first two deals have no ace in the player's first three cards and
// bust the player on the first hit.
std::optional<LocalTime> timeForTwoBustsOnTheFirstHit() {
  for (int hundredths_of_day = 0; hundredths_of_day < 8640000; ++hundredths_of_day) {
    const LocalTime time{hundredths_of_day / 360000, hundredths_of_day / 6000 % 60,
                         hundredths_of_day / 100 % 60, hundredths_of_day % 100};
    const std::vector<Deal> deals = dealsAt(time, 2);
    const bool both_bust = std::all_of(deals.begin(), deals.end(), [](const Deal& deal) {
      const auto& p = deal.player;
      const bool no_ace = std::none_of(p.begin(), p.begin() + 3, [](Real card) { return card == 1; });
      return no_ace && p[0] + p[1] <= 21 && p[0] + p[1] + p[2] > 21;
    });
    if (both_bust) {
      return time;
    }
  }
  return std::nullopt;
}

std::string shownCards(const std::array<Real, 5>& cards, int shown) {
  std::vector<std::string> values;
  for (int slot = 0; slot < shown; ++slot) {
    values.push_back(" " + std::to_string(static_cast<int>(cards[static_cast<std::size_t>(slot)])));
  }
  return cardRow(values);
}

TEST(GameFlow, PlaysFromTheTitleToTheClosingScreen) {
  const std::optional<LocalTime> time = timeForTwoBustsOnTheFirstHit();
  ASSERT_TRUE(time.has_value());
  const std::vector<Deal> deals = dealsAt(*time, 2);

  WatchedConsole watched;
  watched.clock.set(*time);
  // The title's key; a refused bet; a bet of 10 and a hit that busts, with the bust's key; then all
  // the credits and another bust; the closing key.
  watched.keys.type("x101\r10\r1\rx90\r1\rxx");
  GameState state;
  runGame(watched.console, state);

  EXPECT_EQ(state.credits, 0);
  EXPECT_EQ(state.bet, 90);
  EXPECT_EQ(state.payout, 180);
  EXPECT_EQ(state.playerCards, deals[1].player);
  EXPECT_EQ(state.dealerCards, deals[1].dealer);
  EXPECT_EQ(state.playerShown, 3);
  EXPECT_TRUE(watched.keys.keys.empty());

  ASSERT_FALSE(watched.keys.seen.empty());
  const TextScreen& title = watched.keys.seen.front();
  EXPECT_EQ(trimmedRow(title, 14), spaces(26) + "VELLORA III for DOS");
  EXPECT_EQ(trimmedRow(title, 22), "Press any key to continue . . .");
  EXPECT_EQ(title.cell(22, 1).color, 7);

  // The second round asks for its bet below what the first one left on the screen.
  const auto second_bet = std::find_if(watched.keys.seen.begin(), watched.keys.seen.end(),
                                       [](const TextScreen& seen) { return trimmedRow(seen, 6) == "BET?"; });
  ASSERT_NE(second_bet, watched.keys.seen.end());
  expectScreen(*second_bet, {{1, "YOUR CARDS", 2},
                             {2, shownCards(deals[0].player, 3), 9},
                             {3, "YOU BROKE. DEALER WINS", 4},
                             {4, "Press any key to continue . . ."},
                             {5, "CREDITS 90", 3},
                             {6, "BET?", 3}});

  // The closing screen as it stands while its pause waits, the prompt on the row below its lines.
  std::vector<Line> closing = kClosingScreen;
  closing.push_back({29, "Press any key to continue . . ."});
  expectScreen(watched.keys.seen.back(), closing);
  EXPECT_EQ(watched.display.opens, 1);
}

// The jingle's calls follow one another at once: the fifth returns on the last tick of the third
// tone, and the fourth and fifth are left to sound on their own.
TEST(Jingle, PlaysFiveTonesBackToBack) {
  test::FakeConsole fake;
  playJingle(fake.console);
  EXPECT_EQ(fake.tones.ticksRun(), 165u + 165u + 66u);
  EXPECT_EQ(fake.tones.waitingCount(), 2);
  EXPECT_EQ(fake.tones.ticksLeft(), 1);
  EXPECT_EQ(fake.tones.speaker().divisor, 1193);  // 1000 Hz

  // The rest as (divisor, player ticks) runs.
  std::vector<std::pair<int, int>> rest;
  fake.tones.tick();
  while (fake.tones.active()) {
    const int divisor = fake.tones.speaker().divisor;
    if (rest.empty() || rest.back().first != divisor) {
      rest.emplace_back(divisor, 0);
    }
    ++rest.back().second;
    fake.tones.tick();
  }
  const std::vector<std::pair<int, int>> expected = {{1325, 66}, {2386, 165}};  // 900 Hz, 500 Hz
  EXPECT_EQ(rest, expected);
}

struct BetCase {
  const char* name;
  const char* typed;  // the title's key and the answers; the input then ends
  ErrorCode error;
  Real credits;
  Real payout;
  bool dealt;
  std::vector<Line> screen;
};

// At 12:00:00.00 the player is dealt 6, 1, 1, 3, 4 and the dealer 6, 4, 3, 1, 10, so an accepted bet
// stops at the ace question of the player's first pass.
const std::vector<Line> kFirstPass = {
    {1, "YOUR CARDS", 2}, {2, " 6" + spaces(12) + " 1", 9}, {3, "YOU HAVE AN ACE. 1 OR 11?", 5}};

const BetCase bet_cases[] = {
    {"a bet above the credits is asked again",
     "x101\r",
     ErrorCode::inputPastEndOfFile,
     100,
     0,
     false,
     {{1, "CREDITS 100", 3}, {2, "BET? 101", 3}, {3, "CREDITS 100", 3}, {4, "BET?", 3}}},
    {"a bet equal to the credits", "x100\r", ErrorCode::inputPastEndOfFile, 0, 200, true, kFirstPass},
    {"a negative bet raises the credits", "x-200\r", ErrorCode::inputPastEndOfFile, 300, -400, true,
     kFirstPass},
    {"a fractional bet", "x.5\r", ErrorCode::inputPastEndOfFile, 99.5, 1, true, kFirstPass},
    {"Enter alone bets nothing", "x\r", ErrorCode::inputPastEndOfFile, 100, 0, true, kFirstPass},
    {"a payout beyond the range",
     "x-2E38\r",
     ErrorCode::overflow,
     2E38f,
     0,
     false,
     {{1, "CREDITS 100", 3}, {2, "BET? -2E38", 3}}},
};

TEST(GameFlow, TakesTheBet) {
  const Deal noon{{6, 1, 1, 3, 4}, {6, 4, 3, 1, 10}};
  for (const BetCase& c : bet_cases) {
    SCOPED_TRACE(c.name);
    test::FakeConsole fake;
    fake.keys.type(c.typed);
    GameState state;
    try {
      runGame(fake.console, state);
      ADD_FAILURE() << "the game went on past its input";
    } catch (const RunError& error) {
      EXPECT_EQ(error.code(), c.error);
    }
    EXPECT_EQ(state.credits, c.credits);
    EXPECT_EQ(state.payout, c.payout);
    EXPECT_EQ(state.playerCards, c.dealt ? noon.player : Deal{}.player);
    EXPECT_EQ(state.dealerCards, c.dealt ? noon.dealer : Deal{}.dealer);
    expectScreen(fake.console.screen(), c.screen);
  }
}

}  // namespace
}  // namespace vellora
