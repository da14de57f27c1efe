#pragma once

#include <string>
#include <vector>

namespace vellora::bench {

// The window on a private Wayland compositor (a headless sway): its first frame and peak memory
// beside a minimal SDL2 window that draws through a renderer, as SDL's Wayland windows must, with
// the game's sound device, in alternating turns. The first frame is the moment sway maps the
// window, which it does when the window commits its first picture, counted from just before the
// program starts.
struct WaylandFigures {
  std::vector<double> game_frame_ms;
  std::vector<double> minimal_frame_ms;
  std::vector<double> game_rss_mb;
  std::vector<double> minimal_rss_mb;
};
WaylandFigures measureOnWayland(const std::string& program, const std::string& minimal, int runs);

}  // namespace vellora::bench
