#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "console/seams.h"
#include "core/source_location.h"
#include "keyboard/keys.h"
#include "screen/text_screen.h"

namespace vellora {

// What every port of the game shares, so that a port only fills in what its platform does: the
// queue of keys the game has not read yet, the check that hands a screen over only when it has
// changed, and the front end's display and keyboard. `Base` is FrontEnd (the page) or
// NativeFrontEnd (the terminal, the line mode, the window).
//
// A port implements the hooks below. It adds the keys its platform gives with addKey(), from the
// game's thread (the hooks are called there); a port whose keys arrive on another thread hands them
// over itself and adds them in waitForKeys().
template <class Base>
class Port : public Base, private Display, private KeySource {
 public:
  Display& display() final { return *this; }
  KeySource& keys() final { return *this; }

 protected:
  // Takes the display over; raises "Illegal function call" (with `where`) when it cannot.
  virtual void openDisplay(std::source_location where) = 0;
  // Shows `screen`, which differs from the one shown last (or nothing has been shown since the port
  // asked for a redraw).
  virtual void draw(const TextScreen& screen) = 0;
  // Called at every present, after draw() or without it: a port whose display can change under the
  // game (a terminal resized too small) deals with that here.
  virtual void presented() {}
  virtual void ringBell() = 0;
  // Blocks until addKey() has been called at least once, or throws StopRequest.
  virtual void waitForKeys() = 0;
  // Adds the keys that can be read without blocking.
  virtual void pollKeys() {}
  // Throws away what the platform holds typed and not yet added.
  virtual void discardPending() {}

  void addKey(const Key& key) { queue_.push_back(key); }
  // The next present draws whatever the screen's revision (a display shown anew, or given back).
  void forgetShown() { shown_revision_.reset(); }

 private:
  void open(std::source_location where) final {
    forgetShown();
    openDisplay(where);
  }
  void present(const TextScreen& screen) final {
    if (shown_revision_ != screen.revision()) {
      draw(screen);
      shown_revision_ = screen.revision();
    }
    presented();
  }
  void bell() final { ringBell(); }

  Key waitKey() final {
    while (queue_.empty()) {
      waitForKeys();
    }
    const Key key = queue_.front();
    queue_.pop_front();
    return key;
  }
  bool keyWaiting() final {
    if (queue_.empty()) {
      pollKeys();
    }
    return !queue_.empty();
  }
  void discardTypeahead() final {
    discardPending();
    queue_.clear();
  }

  std::deque<Key> queue_;
  std::optional<std::uint64_t> shown_revision_;
};

}  // namespace vellora
