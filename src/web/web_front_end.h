#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "console/seams.h"
#include "front_end/front_end.h"
#include "front_end/port.h"
#include "render/picture.h"
#include "transcript/transcript.h"
#include "web/key_map.h"

namespace vellora::web {

// The page's keyboard: its key events, from the page's handlers, as the game's keys, handed to
// whoever takes them now (the game's front end, or the wait for a new game).
class PageKeyboard {
 public:
  // True when the event is the game's, so that the browser must not act on it.
  bool keyDown(const KeyEvent& event);
  void keyUp(const KeyEvent& event);
  // The page lost the keyboard.
  void keyboardLost() { mapper_.reset(); }

  // Where the keys go from now on, and the keys held until someone took them; an empty function
  // holds them again.
  void sendTo(std::function<void(const Key&)> take);

 private:
  void send(const Key& key);

  KeyMapper mapper_;
  std::function<void(const Key&)> take_;
  // Keys that came while nobody took them: typed while the page was still loading.
  std::vector<Key> held_;
};

// The page's one keyboard, which its key handlers reach.
PageKeyboard& pageKeyboard();

// The game's transcript, handed to the page's reader as it comes; each wait also tells the page's
// on-screen keys what it takes.
class PageReader final : public TranscriptListener {
 public:
  void line(std::string_view text) override;
  void waitBegins(Wait wait, std::string_view prompt) override;
  void answerEdited(std::string_view answer) override;
  void waitEnds(std::string_view line) override;
};

// The game in the page: the canvas shows the screen, the page's keys are the keyboard. Waiting gives
// the page its thread back (the game's stack is kept meanwhile), for as long as `wait_for_page`
// decides: until a key arrives, or until the tones next need their ticks run.
class WebFrontEnd final : public Port<FrontEnd> {
 public:
  // `wait_for_page` returns once the page has woken the game or the tones need it; `ring_bell`
  // sounds the console's bell. The page's keyboard sends its keys here while the front end lives.
  WebFrontEnd(std::function<void()> wait_for_page, std::function<void()> ring_bell);
  ~WebFrontEnd() override;
  WebFrontEnd(const WebFrontEnd&) = delete;
  WebFrontEnd& operator=(const WebFrontEnd&) = delete;

  bool isOpen() const override { return open_; }
  // Leaves the picture blank, as setting the display mode again did.
  void close() override;
  // The page's reader is always there, for whoever cannot see the canvas.
  TranscriptListener* listener() override { return &reader_; }

 private:
  void openDisplay(std::source_location where) override;
  void draw(const TextScreen& screen) override;
  void ringBell() override;
  void waitForKeys() override { wait_for_page_(); }

  void show(const Picture& picture);

  PageReader reader_;
  std::function<void()> wait_for_page_;
  std::function<void()> ring_bell_;
  bool open_ = false;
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
