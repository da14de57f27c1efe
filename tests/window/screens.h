#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/random.h"
#include "harness/x_server.h"
#include "keyboard/keys.h"
#include "render/picture.h"
#include "screen/text_screen.h"
#include "transcript/transcript.h"

namespace vellora::window_test {

// The private X server of the test harness, and what it reads back.
using harness::Grab;
using harness::XServer;
using harness::XWindow;
using namespace std::chrono_literals;

// The picture as the window shows it at `scale` with its top left pixel at x, y of the grab: each
// pixel's colour number, read back through the palette. Nothing when a pixel is not a palette
// colour, when the pixels of one scaled pixel differ, or when the picture does not lie on the grab.
std::unique_ptr<Picture> pictureIn(const Grab& grab, int x, int y, int scale);

// Everything of the window's inside that is not the picture (at x, y and `scale`) is black.
bool blackAround(const Grab& grab, const XWindow& window, int x, int y, int scale);

// The cells of a picture read back as text, by matching each cell against the glyphs: 30 rows as
// UTF-8, trailing blanks removed, for messages. A cell that is no glyph in one colour (the typing
// cursor over a character) shows as '?'.
std::string pictureText(const Picture& picture);
// One row's characters as code page 437 codes, trailing blanks removed.
std::string pictureRow(const Picture& picture, int row);

std::unique_ptr<Picture> pictureOf(const ScreenSnapshot& screen);

// One step of a test's play: what xdotool does, and the keys the game must receive for it.
struct Step {
  std::vector<std::string> xdotool;
  std::vector<Key> keys;
  // How long to wait after the screen before it is shown: the end-of-run prompt throws away what
  // is typed in its first moment.
  std::chrono::milliseconds settle{0};
};

// The step after `step.settle` has passed.
Step settled(Step step);

// Characters typed as text ("12" types 1 and 2).
Step typed(std::string_view text);
// One key as xdotool names it ("Home", "ctrl+k", "KP_Enter") and what the game receives for it.
Step pressed(std::string xdotool_key, std::vector<Key> keys);
Step pressed(std::string xdotool_key, Key key);

// The screens of the game played with these keys on the console's own model (fake display, keys
// from the steps, the clock at `time`), through the program's whole session with its endings:
// screens[k] is the screen when the game first waits for a key after steps 0 to k - 1. The play
// stops at the wait after the last step; when the game ends before, there are fewer screens. The
// game's transcript goes to `transcript`, when there is one.
std::vector<ScreenSnapshot> screensAlong(const std::vector<Step>& steps, LocalTime time = {12, 0, 0, 0},
                                         TranscriptListener* transcript = nullptr);

}  // namespace vellora::window_test
