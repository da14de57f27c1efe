#pragma once

#include <string>
#include <vector>

namespace vellora::bench {

// Key to picture in a window on a private X server: from a key sent with XTest to the X damage of
// the cell that echoes it, for the game at the bet question and for a minimal SDL2 window that fills
// that cell and presents on every key, both at `scale`, side by side on the same server. After a
// warm-up, `presses` keys go to each in alternating turns ('1' and Backspace by turns, so that the
// game echoes a digit and takes it back). Milliseconds, one per press.
struct EchoTimes {
  std::vector<double> game_ms;
  std::vector<double> minimal_ms;
};
EchoTimes measureEchoes(const std::string& program, const std::string& minimal, int scale, int presses);

}  // namespace vellora::bench
