#pragma once

#include <memory>
#include <optional>

#include "screen/text_screen.h"
#include "window/screen_changes.h"

struct SDL_Window;

namespace vellora::window {

// Paints the screen into a window, through what its video driver offers: the window's own surface
// in memory where the driver has one (X11, which shows it through shared memory), or else an SDL
// renderer (OpenGL through EGL on Wayland; Mesa's software rasteriser where there is no GPU) that
// holds the picture as a streaming texture and scales it with nearest sampling. Either way the
// picture stands at the largest whole scale that fits the window's pixels, centred in black, and a
// new screen paints only the cells that changed. Used on the main thread only.
class Painter {
 public:
  // The painter for `window`; nothing, with SDL's error set, when it can be painted neither way.
  static std::unique_ptr<Painter> forWindow(SDL_Window* window);
  virtual ~Painter() = default;

  // Shows `screen` in place of the screen shown before.
  void show(const ScreenSnapshot& screen);
  // Paints the whole window again (it was exposed, or resized).
  void repaint() { paint(nullptr); }
  // Paints the window black and forgets the screen.
  void blank();

 protected:
  // Paints `cells` of the screen (or, for nullptr, the whole window) and presents it.
  virtual void paint(const CellBlock* cells) = 0;
  const std::optional<ScreenSnapshot>& screen() const { return screen_; }

 private:
  std::optional<ScreenSnapshot> screen_;
};

}  // namespace vellora::window
