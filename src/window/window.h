#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "core/source_location.h"
#include "front_end/bell_sound.h"
#include "front_end/native_front_end.h"
#include "front_end/port.h"
#include "transcript/transcript.h"

namespace vellora::window {

// The reference look in a window of its own (SDL2 video): the 640 x 480 picture scaled by a whole
// number of the display's pixels, keys from the window's keyboard.
//
// SDL wants its window and its events on the main thread, so the game runs on a thread of its own
// (run()), which hands each screen over to the main thread's event loop; everything the game thread
// asks of the window itself (opening, closing) is done there too. Closing the window ends the
// program as a terminal hang-up does.
class Window final : public Port<NativeFrontEnd> {
 public:
  // On the main thread, before any other thread uses SDL. Throws StartupError when no window can
  // be opened (no display, or one that refuses the connection). `bell` (never null) sounds the
  // console's bell, on the main thread.
  Window(const FrontEndSettings& settings, std::unique_ptr<BellSound> bell);
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  bool isOpen() const override;
  // Blanks the picture, as setting the display mode found at start does, and closes the window.
  void close() override;
  // A window leaves nothing behind to give back.
  void emergencyRestore() noexcept override {}
  void requestStop(int signal_number) override;
  // Runs `game` on a thread of its own and the event loop here until the game is over; closing the
  // window ends the run through `stop`, as a terminal's hang-up does.
  int run(const std::function<int()>& game, const StopEverything& stop) override;

  // Where the game's transcript goes besides the picture (speech, for --screen-reader): the
  // executable chooses it, and the window only offers it. Set before the game runs.
  void setListener(std::unique_ptr<TranscriptListener> listener) { listener_ = std::move(listener); }
  TranscriptListener* listener() override { return listener_.get(); }

 private:
  // Shows the window, black; "Illegal function call" when it cannot be made.
  void openDisplay(std::source_location where) override;
  // Hands the screen to the event loop.
  void draw(const TextScreen& screen) override;
  void ringBell() override;
  // The keys the event loop has handed over.
  void waitForKeys() override;
  void pollKeys() override;
  void discardPending() override;

  struct Impl;
  std::unique_ptr<Impl> impl_;
  // After the window's own state: it goes first, once the game thread is over.
  std::unique_ptr<TranscriptListener> listener_;
};

}  // namespace vellora::window
