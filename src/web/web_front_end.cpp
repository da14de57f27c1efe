/*
 * Joins the game to the browser page: key events become the game's keys, screens become canvas
 * pixels, and the transcript goes on to the page's reader. A front end takes the keys of the one
 * page keyboard while it lives; keys that come with no taker are held and given, in order, to the
 * next one. A screen is drawn first as palette indices and then as pixels, in two buffers reused
 * for each picture.
 */
#include "web/web_front_end.h"

#include <utility>

#include "screen/text_screen.h"
#include "web/page.h"

namespace vellora::web {

namespace {

// A colour of the palette as the canvas stores a pixel: red, green, blue and an opaque alpha, in
// that order in memory.
std::uint32_t canvasPixel(std::uint32_t rgb) {
  const std::uint32_t red = rgb >> 16 & 0xFF;
  const std::uint32_t green = rgb >> 8 & 0xFF;
  const std::uint32_t blue = rgb & 0xFF;
  // Red goes in the lowest byte, which a little-endian machine stores first: 0xAA5500 becomes
  // 0xFF0055AA.
  return red | green << 8 | blue << 16 | 0xFF000000u;
}

}  // namespace

bool PageKeyboard::keyDown(const KeyEvent& event) {
  const KeyDown down = mapper_.keyDown(event);
  if (down.key) {
    send(*down.key);
  }
  return down.handled;
}

void PageKeyboard::keyUp(const KeyEvent& event) {
  if (const auto key = mapper_.keyUp(event)) {
    send(*key);
  }
}

void PageKeyboard::sendTo(std::function<void(const Key&)> take) {
  take_ = std::move(take);
  if (take_) {
    // The exchange empties held_, so a later taker does not get these keys again.
    for (const Key& key : std::exchange(held_, {})) {
      take_(key);
    }
  }
}

void PageKeyboard::send(const Key& key) {
  if (take_) {
    take_(key);
  } else {
    held_.push_back(key);
  }
}

PageKeyboard& pageKeyboard() {
  static PageKeyboard keyboard;
  return keyboard;
}

void PageReader::line(std::string_view text) {
  page::readerLine(text);
}

void PageReader::waitBegins(Wait wait, std::string_view prompt) {
  page::readerWaitBegins(wait == Wait::answer, prompt);
  page::setWaitKind(wait);
}

void PageReader::answerEdited(std::string_view answer) {
  page::readerAnswer(answer);
}

void PageReader::waitEnds(std::string_view line) {
  page::readerWaitEnds(line);
}

WebFrontEnd::WebFrontEnd(std::function<void()> wait_for_page, std::function<void()> ring_bell)
    : wait_for_page_(std::move(wait_for_page)), ring_bell_(std::move(ring_bell)) {
  // The function keeps a bare this, so the destructor has to take it back. Keys already held reach
  // addKey() before the constructor returns.
  pageKeyboard().sendTo([this](const Key& key) { addKey(key); });
}

WebFrontEnd::~WebFrontEnd() {
  pageKeyboard().sendTo(nullptr);
}

void WebFrontEnd::openDisplay(std::source_location /*where*/) {
  open_ = true;
}

void WebFrontEnd::close() {
  if (!open_) {
    return;
  }
  open_ = false;
  picture_->fill(0);
  show(*picture_);
}

void WebFrontEnd::draw(const TextScreen& screen) {
  renderPicture(ScreenSnapshot::of(screen), *picture_);
  show(*picture_);
}

void WebFrontEnd::ringBell() {
  ring_bell_();
}

void WebFrontEnd::show(const Picture& picture) {
  std::array<std::uint32_t, 16> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] = canvasPixel(kPalette[i]);
  }
  // The mask keeps each index within the 16 colours, whatever the picture holds.
  for (std::size_t i = 0; i < picture.size(); ++i) {
    (*rgba_)[i] = colours[picture[i] & 0x0F];
  }
  page::showPicture(rgba_->data());
}

LocalTime PageClock::localTime() {
  return page::localTime();
}

void PageClock::sleep(std::chrono::milliseconds delay) {
  // Keys that arrive meanwhile wake the wait early; they stay queued, and the sleep goes on.
  const double until_ms = page::nowMs() + static_cast<double>(delay.count());
  // The time left is measured anew against a fixed end: a sleep of 100 ms woken after 30 waits
  // about 70 more. A delay of zero or less does not wait.
  for (double left_ms = static_cast<double>(delay.count()); left_ms > 0; left_ms = until_ms - page::nowMs()) {
    page::wait(left_ms);
  }
}

}  // namespace vellora::web
