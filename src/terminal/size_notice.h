#pragma once

namespace vellora::terminal {

// The notice shown in the screen's place while the terminal is smaller than the game's 80 x 30:
// the game waits until the window has grown.
bool tooSmallForScreen(int rows, int columns);
// Clears the terminal of `rows` x `columns` and shows the notice in its middle.
void drawSizeNotice(int rows, int columns);

}  // namespace vellora::terminal
