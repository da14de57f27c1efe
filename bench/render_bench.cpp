// What a redraw of the window or the page costs: the time to render the whole 640 x 480 picture of
// a full screen, with and without the typing cursor. The window redraws on every keystroke, so this
// is paid once per key (goal: well under a millisecond).
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "render/picture.h"
#include "screen/text_screen.h"

namespace {

double monotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Every cell drawn, in all the colours: the most a screen can hold.
vellora::ScreenSnapshot fullScreen(bool cursor_shown) {
  vellora::TextScreen screen;
  screen.initScreen();
  for (int row = 1; row <= vellora::TextScreen::kRows; ++row) {
    screen.setCursor(row, 1);
    screen.setColor(row % 15 + 1);
    for (int column = 1; column <= vellora::TextScreen::kColumns; ++column) {
      screen.putGlyph(static_cast<std::uint8_t>(row * 7 + column));
    }
  }
  screen.setCursor(12, 40);
  if (cursor_shown) {
    screen.showCursor(false);
  }
  return vellora::ScreenSnapshot::of(screen);
}

// The median of several rounds, each the mean of many renders, in microseconds.
double renderMicroseconds(const vellora::ScreenSnapshot& screen, vellora::Picture& picture) {
  constexpr int kRounds = 15;
  constexpr int kRendersPerRound = 200;
  std::vector<double> rounds;
  for (int round = 0; round < kRounds; ++round) {
    const double start = monotonicSeconds();
    for (int i = 0; i < kRendersPerRound; ++i) {
      vellora::renderPicture(screen, picture);
      // Keeps the compiler from dropping renders whose picture nobody reads.
      asm volatile("" : : "r"(picture.data()) : "memory");
    }
    rounds.push_back((monotonicSeconds() - start) / kRendersPerRound * 1e6);
  }
  std::nth_element(rounds.begin(), rounds.begin() + kRounds / 2, rounds.end());
  return rounds[kRounds / 2];
}

}  // namespace

int main() {
  auto picture = std::make_unique<vellora::Picture>();
  std::printf("full render of the 640 x 480 picture (median of 15 rounds of 200):\n");
  std::printf("  full screen:              %8.1f us\n", renderMicroseconds(fullScreen(false), *picture));
  std::printf("  full screen with cursor:  %8.1f us\n", renderMicroseconds(fullScreen(true), *picture));
  std::printf("  blank screen:             %8.1f us\n",
              renderMicroseconds(vellora::ScreenSnapshot{}, *picture));
  return 0;
}
