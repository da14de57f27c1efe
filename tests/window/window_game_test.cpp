// A whole game in the window, played with xdotool to the closing screen and the normal end.
#include <gtest/gtest.h>

#include "e2e/deals.h"
#include "window/window_fixture.h"

namespace vellora::window_test {
namespace {

const Step kSpace = pressed("space", Key::chr(' '));
const Step kReturn = pressed("Return", Key::chr(13));

class WindowGameTest : public WindowTest {};

TEST_F(WindowGameTest, AllCreditsLostInOneRoundToTheClosingScreen) {
  // At this time the player is dealt 9 and 10 and stands on 19; the dealer draws to 19 in three
  // passes, and the push goes to the dealer.
  const e2e::TimeOfDay time{0, 3, 49};
  ASSERT_EQ(e2e::dealsAt(time, 1)[0], (e2e::Deal{{9, 10, 5, 9, 4}, {2, 5, 3, 9, 10}}));
  const LocalTime local{time.hours, time.minutes, time.seconds, 0};
  // Bet everything and stand; then a key for every pause until the game is over.
  std::vector<Step> steps = {kSpace, typed("100"), kReturn, typed("2"), kReturn};
  std::vector<ScreenSnapshot> screens = screensAlong(steps, local);
  while (screens.size() > steps.size() && steps.size() < 20) {
    steps.push_back(kSpace);
    screens = screensAlong(steps, local);
  }
  ASSERT_EQ(screens.size(), steps.size()) << "the game does not end";

  if (!startServer()) {
    return;
  }
  GameLaunch launch;
  launch.frozen_time = time.text();
  startGame(launch);
  ASSERT_TRUE(play(steps, screens));
  const ExitStatus exit = game->waitExit();
  ASSERT_TRUE(exit.exited);
  EXPECT_EQ(exit.code, 0) << game->errorOutput();
  EXPECT_TRUE(server->waitForNoWindow(kWindowTitle));
}

}  // namespace
}  // namespace vellora::window_test
