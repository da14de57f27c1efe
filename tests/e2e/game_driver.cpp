#include "e2e/game_driver.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vellora::e2e {

int terminalColour(int game_colour) {
  // DOS: 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey, then the
  // bright versions; ANSI swaps blue and red (and cyan and brown) in each half.
  static constexpr int kAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  return kAnsi[game_colour & 15];
}

Launch gameLaunch(std::optional<TimeOfDay> time) {
  Launch launch;
  launch.argv = {gamePath()};
  if (time) {
    launch.frozen_time = time->frozenClock();
  }
  return launch;
}

std::string cardRow(const std::vector<int>& values) {
  std::string row;
  for (std::size_t i = 0; i < values.size(); ++i) {
    row.resize(14 * i, ' ');
    row += " " + std::to_string(values[i]);
  }
  return row;
}

std::string labelled(std::string_view label, int value) {
  return std::string(label) + (value < 0 ? "-" : " ") + std::to_string(value < 0 ? -value : value);
}

void passTitle(PtySession& session) {
  ASSERT_TRUE(session.waitForText(22, kPausePrompt));
  session.sendKeys(" ");
  ASSERT_TRUE(session.waitForPrompt("BET? "));
}

void placeBet(PtySession& session, std::string_view bet) {
  ASSERT_TRUE(session.waitForPrompt("BET? "));
  session.sendKeys(bet);
  session.sendKeys("\r");
}

namespace {

// Waits until the screen shows `lines` from the top row down, and `then` on the rows below them;
// checks the colour of each line where its text begins. `rows` receives the rows so shown.
void expectLines(PtySession& session, const std::vector<Printed>& lines, const std::vector<std::string>& then,
                 std::map<int, std::string>& rows) {
  rows.clear();
  for (const Printed& line : lines) {
    rows[static_cast<int>(rows.size()) + 1] = line.text;
  }
  for (const std::string& text : then) {
    rows[static_cast<int>(rows.size()) + 1] = text;
  }
  ASSERT_TRUE(session.waitForScreen(rows));
  for (std::size_t line = 0; line < lines.size(); ++line) {
    const int column = static_cast<int>(lines[line].text.find_first_not_of(' ')) + 1;
    EXPECT_EQ(session.colourAt(static_cast<int>(line) + 1, column), terminalColour(lines[line].colour))
        << lines[line].text;
  }
}

}  // namespace

void playStandRound(PtySession& session, const StandRound& round) {
  ASSERT_TRUE(session.waitForPrompt("1.HIT   2.STAND? "));
  // What the screen shows, and at the end what the round leaves on it, below which the next
  // round's credits line follows.
  std::map<int, std::string> shown;
  expectLines(session,
              {{"YOUR CARDS", 2},
               {cardRow(round.player), 9},
               {labelled("TOTAL", round.player_total), 10},
               {"1.HIT   2.STAND?", 3}},
              {}, shown);
  ASSERT_FALSE(testing::Test::HasFatalFailure());
  session.sendKeys("2\r");

  for (const DealerPass& pass : round.passes) {
    SCOPED_TRACE("the dealer's pass with " + std::to_string(pass.cards.size()) + " cards");
    const int bells_before = session.bellCount();
    std::vector<Printed> lines = {
        {"DEALER'S CARDS", 2}, {cardRow(pass.cards), 4}, {labelled("TOTAL", pass.total), 1}};
    lines.insert(lines.end(), pass.lines.begin(), pass.lines.end());
    expectLines(session, lines, {std::string(kPausePrompt)}, shown);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    if (&pass == &round.passes.back() && round.stop.empty() && round.bell) {
      EXPECT_GT(session.bellCount(), bells_before);
    }
    session.sendKeys(" ");
  }
  if (!round.stop.empty()) {
    // The stop clears the screen, prints its lines in the colour left by the last pass, and goes
    // straight on without a pause.
    const int bells_before = session.bellCount();
    expectLines(session, round.stop, {}, shown);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    if (round.bell) {
      EXPECT_GT(session.bellCount(), bells_before);
    }
  }
  if (round.credits_after > 0) {
    const int credits_row = static_cast<int>(shown.size()) + 1;
    shown[credits_row] = labelled("CREDITS", round.credits_after);
    shown[credits_row + 1] = "BET?";
    ASSERT_TRUE(session.waitForScreen(shown));
  }
}

}  // namespace vellora::e2e
