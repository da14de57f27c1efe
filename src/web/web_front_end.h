#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string_view>

#include "console/seams.h"
#include "transcript/transcript.h"
#include "render/picture.h"
#include "front_end/front_end.h"
#include "web/key_map.h"

namespace vellora::web {

// The keys the page has delivered and the game has not read yet. The page's key handlers fill it
// while the game waits; the game empties it.
class PageKeys {
 public:
  // True when the event is the game's, so that the browser must not act on it.
  bool keyDown(const KeyEvent& event);
  void keyUp(const KeyEvent& event);
  // The page lost the keyboard.
  void keyboardLost() { mapper_.reset(); }

  bool empty() const { return keys_.empty(); }
  Key pop();
  void clear() { keys_.clear(); }

 private:
  KeyMapper mapper_;
  std::deque<Key> keys_;
};

// The one queue of the page's keys.
PageKeys& pageKeys();

// The game's transcript, handed to the page's reader as it comes; each wait also tells the page's
// on-screen keys what it takes.
class PageReader final : public TranscriptSink {
 public:
  void line(std::string_view text) override;
  void waitBegins(Wait wait, std::string_view prompt) override;
  void answerEdited(std::string_view answer) override;
  void waitEnds(std::string_view line) override;
};

// The game in the page: the canvas shows the screen, the page's keys are the keyboard. Waiting gives
// the page its thread back (the game's stack is kept meanwhile), for as long as `wait_for_page`
// decides: until a key arrives, or until the tones next need their ticks run.
class WebFrontEnd final : public FrontEnd, private Display, private KeySource {
 public:
  // `wait_for_page` returns once the page has woken the game or the tones need it; `ring_bell`
  // sounds the console's bell.
  WebFrontEnd(std::function<void()> wait_for_page, std::function<void()> ring_bell);

  Display& display() override { return *this; }
  KeySource& keys() override { return *this; }
  bool isOpen() const override { return open_; }
  // Leaves the picture blank, as setting the display mode again did.
  void close() override;
  // The page's reader is always there, for whoever cannot see the canvas.
  TranscriptSink* transcript() override { return &reader_; }

 private:
  void open(std::source_location where) override;
  void present(const TextScreen& screen) override;
  void bell() override;

  Key waitKey() override;
  bool keyWaiting() override { return !pageKeys().empty(); }
  void discardTypeahead() override { pageKeys().clear(); }

  void show(const Picture& picture);

  PageReader reader_;
  std::function<void()> wait_for_page_;
  std::function<void()> ring_bell_;
  bool open_ = false;
  bool shown_ = false;
  std::uint64_t shown_revision_ = 0;
  // Kept from one picture to the next, on the heap: 1.5 MB of pixels in all.
  std::unique_ptr<Picture> picture_ = std::make_unique<Picture>();
  std::unique_ptr<std::array<std::uint32_t, kPictureWidth* kPictureHeight>> rgba_ =
      std::make_unique<std::array<std::uint32_t, kPictureWidth * kPictureHeight>>();
};

// The time of day by the page's own clock; a sleep gives the page its thread back meanwhile.
class PageClock final : public Clock {
 public:
  LocalTime localTime() override;
  void sleep(std::chrono::milliseconds delay) override;
};

}  // namespace vellora::web
