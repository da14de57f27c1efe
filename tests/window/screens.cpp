/*
 * Works out which screens a play should produce and reads back the ones a window really shows.
 * screensAlong runs the session on fakes, with StepKeys feeding it keys and keeping a snapshot at
 * each step's wait. pictureIn turns the pixels of a grab back into palette numbers, and pictureRow
 * and pictureText match the cells of such a picture against glyphs drawn by renderPicture itself.
 * A Step carries both the xdotool command and the keys for the model, so the two must describe the
 * same typing.
 */
#include "window/screens.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <map>

#include "console/console.h"
#include "core/run_error.h"
#include "session/session.h"
#include "support/fakes.h"
#include "text/cp437.h"
#include "tones/tone_player.h"

namespace vellora::window_test {

namespace {

// The colour number of a 0xRRGGBB pixel, or -1.
int colourNumber(std::uint32_t rgb) {
  for (std::size_t i = 0; i < kPalette.size(); ++i) {
    if (kPalette[i] == rgb) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

using GlyphBits = std::array<std::uint8_t, kGlyphHeight>;

// The shape of a cell as one byte per pixel row, the leftmost pixel in the highest bit: pixels 0
// and 3 set give 0x90. `colour` receives the one colour found, 0 for a blank cell, or -1 when
// there are several.
GlyphBits cellBits(const Picture& picture, int row, int column, int* colour) {
  GlyphBits bits{};
  *colour = 0;
  for (int y = 0; y < kGlyphHeight; ++y) {
    for (int x = 0; x < kGlyphWidth; ++x) {
      const std::uint8_t pixel = picture[static_cast<std::size_t>(
          ((row - 1) * kGlyphHeight + y) * kPictureWidth + (column - 1) * kGlyphWidth + x)];
      if (pixel == 0) {
        continue;
      }
      // Once -1, the colour stays -1, since no pixel value equals it.
      if (*colour == 0) {
        *colour = pixel;
      } else if (*colour != pixel) {
        *colour = -1;
      }
      bits[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(0x80 >> x);
    }
  }
  return bits;
}

// Every glyph's pixels, for reading cells back; of codes that look alike, the space and then the
// lowest code.
const std::map<GlyphBits, std::uint8_t>& glyphs() {
  static const std::map<GlyphBits, std::uint8_t> table = [] {
    ScreenSnapshot screen;
    // The 256 codes fill the cells from the top left, 80 to a row, so code 100 stands in row 2,
    // column 21. The colour only has to differ from 0, as the bits do not record it.
    for (int code = 0; code < 256; ++code) {
      screen.cells[static_cast<std::size_t>(code)] = Cell{static_cast<std::uint8_t>(code), 15};
    }
    const auto picture = pictureOf(screen);
    std::map<GlyphBits, std::uint8_t> result;
    int colour = 0;
    // emplace keeps the entry that is already there. Entering the space first (code 32, so column
    // 33) makes every blank shape read as a space, and the rising loop lets the lowest code win
    // elsewhere.
    result.emplace(cellBits(*picture, 1, 33, &colour), ' ');
    for (int code = 0; code < 256; ++code) {
      result.emplace(cellBits(*picture, 1 + code / 80, 1 + code % 80, &colour),
                     static_cast<std::uint8_t>(code));
    }
    return result;
  }();
  return table;
}

// The code of a cell, or nothing when it shows no glyph in a single colour.
std::optional<std::uint8_t> cellCode(const Picture& picture, int row, int column) {
  int colour = 0;
  const GlyphBits bits = cellBits(picture, row, column, &colour);
  const auto found = glyphs().find(bits);
  // The colour needs its own test: a cell in two colours can still have the shape of a glyph.
  if (colour < 0 || found == glyphs().end()) {
    return std::nullopt;
  }
  return found->second;
}

void trimBlanks(std::string& text) {
  while (!text.empty() && text.back() == ' ') {
    text.pop_back();
  }
}

// Keys from the steps; each step's screen is kept at the wait that follows it.
class StepKeys : public KeySource {
 public:
  StepKeys(const std::vector<Step>& steps, const TextScreen& screen) : steps_(steps), screen_(screen) {}

  // step_ starts at -1, so the first wait keeps the opening screen before any key is given. Two
  // steps of one key each give screens[0], [1] and [2], and the third wait throws. It loops
  // because a step may have no keys; such a step still gets its snapshot, which keeps the indexes
  // in line with the steps.
  Key waitKey() override {
    while (step_ < 0 || next_ >= steps_[static_cast<std::size_t>(step_)].keys.size()) {
      screens.push_back(ScreenSnapshot::of(screen_));
      ++step_;
      next_ = 0;
      if (static_cast<std::size_t>(step_) == steps_.size()) {
        // Leaves the game from inside its wait. screensAlong does not catch this, so runSession
        // has to.
        throw StopRequest(SIGTERM);
      }
    }
    return steps_[static_cast<std::size_t>(step_)].keys[next_++];
  }
  // Keys typed in one step arrive together, as a burst of keys does from the window.
  bool keyWaiting() override {
    // Before the first wait and after the last step there is no step to index, so both bounds come
    // first.
    return step_ >= 0 && static_cast<std::size_t>(step_) < steps_.size() &&
           next_ < steps_[static_cast<std::size_t>(step_)].keys.size();
  }
  // A step's keys are typed after the screen before it has been seen, never ahead of it.
  void discardTypeahead() override {}

  std::vector<ScreenSnapshot> screens;

 private:
  const std::vector<Step>& steps_;
  const TextScreen& screen_;
  int step_ = -1;
  std::size_t next_ = 0;
};

// Gives runSession the fakes in place of a window. It owns none of them, and closing it only
// clears a flag.
class FakeFrontEnd : public FrontEnd {
 public:
  FakeFrontEnd(Display& display, KeySource& keys, TranscriptListener* transcript)
      : display_(display), keys_(keys), transcript_(transcript) {}
  Display& display() override { return display_; }
  KeySource& keys() override { return keys_; }
  bool isOpen() const override { return open_; }
  void close() override { open_ = false; }
  TranscriptListener* listener() override { return transcript_; }

 private:
  Display& display_;
  KeySource& keys_;
  TranscriptListener* transcript_;
  bool open_ = true;
};

}  // namespace

std::unique_ptr<Picture> pictureIn(const Grab& grab, int x, int y, int scale) {
  // Done before any pixel is read, so every later read lies on the grab. At scale 2 and x 320 the
  // grab must be at least 1600 wide.
  if (x < 0 || y < 0 || x + kPictureWidth * scale > grab.width || y + kPictureHeight * scale > grab.height) {
    return nullptr;
  }
  auto picture = std::make_unique<Picture>();
  for (int py = 0; py < kPictureHeight; ++py) {
    for (int px = 0; px < kPictureWidth; ++px) {
      const std::uint32_t rgb = grab.at(x + px * scale, y + py * scale);
      // The whole scaled pixel must match its top left one, so a blurred or shifted picture is
      // refused.
      for (int dy = 0; dy < scale; ++dy) {
        for (int dx = 0; dx < scale; ++dx) {
          if (grab.at(x + px * scale + dx, y + py * scale + dy) != rgb) {
            return nullptr;
          }
        }
      }
      const int colour = colourNumber(rgb);
      if (colour < 0) {
        return nullptr;
      }
      (*picture)[static_cast<std::size_t>(py * kPictureWidth + px)] = static_cast<std::uint8_t>(colour);
    }
  }
  return picture;
}

bool blackAround(const Grab& grab, const XWindow& window, int x, int y, int scale) {
  // Only the part of the window that lies on the grab is looked at: a window at x -20, 600 wide,
  // is checked from column 0 to 579.
  for (int gy = std::max(window.y, 0); gy < std::min(window.y + window.height, grab.height); ++gy) {
    for (int gx = std::max(window.x, 0); gx < std::min(window.x + window.width, grab.width); ++gx) {
      const bool inside =
          gx >= x && gx < x + kPictureWidth * scale && gy >= y && gy < y + kPictureHeight * scale;
      if (!inside && grab.at(gx, gy) != 0) {
        return false;
      }
    }
  }
  return true;
}

std::string pictureRow(const Picture& picture, int row) {
  std::string text;
  for (int column = 1; column <= TextScreen::kColumns; ++column) {
    // An unreadable cell becomes '?', the same as a real question mark.
    text += static_cast<char>(cellCode(picture, row, column).value_or('?'));
  }
  trimBlanks(text);
  return text;
}

std::string pictureText(const Picture& picture) {
  std::string text;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    std::string line;
    int blanks = 0;
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      const auto code = cellCode(picture, row, column);
      // Blanks are only counted here and written once another character follows, so those at the
      // end of a row drop out.
      if (code && *code == ' ') {
        ++blanks;
        continue;
      }
      line.append(static_cast<std::size_t>(blanks), ' ');
      blanks = 0;
      line += code ? cp437ToUtf8(std::string(1, static_cast<char>(*code))) : "?";
    }
    text += (row < 10 ? " " : "") + std::to_string(row) + "|" + line + "\n";
  }
  return text;
}

std::unique_ptr<Picture> pictureOf(const ScreenSnapshot& screen) {
  auto picture = std::make_unique<Picture>();
  renderPicture(screen, *picture);
  return picture;
}

Step typed(std::string_view text) {
  Step step;
  // The "--" ends xdotool's options; without it an answer such as "-2E38" would be taken for one.
  step.xdotool = {"type", "--delay", "20", "--", std::string(text)};
  // One key per byte, so the text should be ASCII: a longer UTF-8 character would become several
  // keys.
  for (const char c : text) {
    step.keys.push_back(Key::chr(static_cast<std::uint8_t>(c)));
  }
  return step;
}

Step pressed(std::string xdotool_key, std::vector<Key> keys) {
  return Step{{"key", std::move(xdotool_key)}, std::move(keys)};
}

Step settled(Step step) {
  // Matters only to the real window; StepKeys never reads it.
  step.settle = std::chrono::milliseconds(600);
  return step;
}

Step pressed(std::string xdotool_key, Key key) {
  return pressed(std::move(xdotool_key), std::vector<Key>{key});
}

std::vector<ScreenSnapshot> screensAlong(const std::vector<Step>& steps, LocalTime time,
                                         TranscriptListener* transcript) {
  test::FakeDisplay display;
  test::FixedClock clock(time);
  TonePlayer tones(TonePlayer::Drive::manual);
  // The console's screen exists only once the console does; the keys look at it through this.
  TextScreen* screen = nullptr;
  // Breaks a circle: Console needs its keys when it is built, and StepKeys needs the console's
  // screen. `inner` must be set before runSession, because the calls go through it unchecked.
  struct Keys : KeySource {
    std::unique_ptr<StepKeys> inner;
    Key waitKey() override { return inner->waitKey(); }
    bool keyWaiting() override { return inner->keyWaiting(); }
    void discardTypeahead() override { inner->discardTypeahead(); }
  } keys;
  Console console(display, keys, clock, tones);
  screen = &console.screen();
  keys.inner = std::make_unique<StepKeys>(steps, *screen);
  FakeFrontEnd front_end(display, keys, transcript);
  console.setTranscriptListener(transcript);
  runSession(console, front_end, true);
  return keys.inner->screens;
}

}  // namespace vellora::window_test
