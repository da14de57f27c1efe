#pragma once

#include <chrono>
#include <deque>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/seams.h"
#include "screen/text_screen.h"
#include "tones/tone_player.h"

namespace vellora::test {

// Counts what the console hands to the terminal.
class FakeDisplay : public Display {
 public:
  void open(std::source_location where) override {
    if (fail_open) {
      throw RunError(ErrorCode::illegalFunctionCall, where);
    }
    ++opens;
  }
  void present(const TextScreen&) override { ++presents; }
  void bell() override { ++bells; }

  bool fail_open = false;
  int opens = 0;
  int presents = 0;
  int bells = 0;
};

// Keys from a script. When the script runs out it answers as redirected input does at its end.
class ScriptedKeys : public KeySource {
 public:
  // Each byte of `text` becomes a character key ("42\r" types 4, 2 and Enter).
  ScriptedKeys& type(std::string_view text) {
    for (const char c : text) {
      keys.push_back(Key::chr(static_cast<std::uint8_t>(c)));
    }
    return *this;
  }
  ScriptedKeys& press(Key key) {
    keys.push_back(key);
    return *this;
  }

  Key waitKey() override {
    ++waits;
    if (keys.empty()) {
      return Key::of(KeyKind::endOfInput);
    }
    const Key key = keys.front();
    keys.pop_front();
    return key;
  }
  bool keyWaiting() override { return !keys.empty() && burst_; }
  void discardTypeahead() override {
    keys.clear();
    ++discards;
  }

  // When false, keyWaiting() always says no, so every character is applied on its own.
  void setBurst(bool burst) { burst_ = burst; }

  std::deque<Key> keys;
  int waits = 0;
  int discards = 0;

 private:
  bool burst_ = false;
};

// A clock that stands still at a time of the test's choosing; its sleeps return at once and are
// noted in order.
class FixedClock : public Clock {
 public:
  explicit FixedClock(LocalTime time = {12, 0, 0, 0}) : time_(time) {}
  LocalTime localTime() override { return time_; }
  void sleep(std::chrono::milliseconds delay) override { sleeps.push_back(delay); }
  void set(LocalTime time) { time_ = time; }

  std::vector<std::chrono::milliseconds> sleeps;

 private:
  LocalTime time_;
};

// A console on fakes, with the tone player on manual drive: waits for tones run the ticks at once.
// The same with keys from a key source of the test's own (one that watches the screen at each wait).
template <class Keys>
struct ConsoleOn {
  FakeDisplay display;
  Keys keys;
  FixedClock clock;
  TonePlayer tones{TonePlayer::Drive::manual};
  Console console{display, keys, clock, tones};
};

struct FakeConsole : ConsoleOn<ScriptedKeys> {
  FakeConsole() { console.initScreen(); }
};

}  // namespace vellora::test
