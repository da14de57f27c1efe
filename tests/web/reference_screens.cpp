// The pictures the page must show, made natively: the game and its ending (the session) on the
// console's own models, the clock fixed, the keys read from a script and turned into the game's keys
// as the page turns the browser's, and the renderer's picture written out whenever the script asks
// for one.
//
//   vellora_web_reference HH:MM:SS.hh OUT_DIR < script
//
// Script lines:  "key MODIFIERS CODE KEY"  a keydown and its keyup (KEY last: it may be a space)
//                "picture NAME"            OUT_DIR/NAME.pic: the picture shown while the game waits
//                                          for the next key, one colour number per pixel
// The game is stopped where the script ends; the screen as it stands then goes to standard output,
// and the game's transcript to OUT_DIR/transcript.txt, as the terminal's line mode writes it: each
// finished line, a question with its answer on one line.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "core/run_error.h"
#include "front_end/port.h"
#include "render/picture.h"
#include "session/session.h"
#include "tones/tone_player.h"
#include "transcript/transcript.h"
#include "web/key_map.h"

namespace {

using namespace vellora;

struct Step {
  bool is_picture = false;
  std::string name;   // of the picture
  web::KeyEvent key;  // views into `text`
  std::string code_text;
  std::string key_text;
};

class FixedClock final : public Clock {
 public:
  explicit FixedClock(LocalTime time) : time_(time) {}
  LocalTime localTime() override { return time_; }
  void sleep(std::chrono::milliseconds) override {}

 private:
  LocalTime time_;
};

// The transcript's finished lines.
class TranscriptLines final : public TranscriptListener {
 public:
  void line(std::string_view text) override { lines += std::string(text) + "\n"; }
  void waitBegins(Wait, std::string_view) override {}
  void answerEdited(std::string_view) override {}
  void waitEnds(std::string_view line) override { lines += std::string(line) + "\n"; }

  std::string lines;
};

// A front end that shows nothing and types the script.
class ScriptFrontEnd final : public Port<FrontEnd> {
 public:
  ScriptFrontEnd(std::vector<Step> steps, std::string out_dir)
      : steps_(std::move(steps)), out_dir_(std::move(out_dir)) {}

  bool isOpen() const override { return open_; }
  void close() override { open_ = false; }
  TranscriptListener* listener() override { return &transcript_; }
  const std::string& transcriptLines() const { return transcript_.lines; }

  // The screen whose pictures are asked for.
  void watch(const TextScreen& screen) { screen_ = &screen; }

 private:
  void openDisplay(std::source_location) override { open_ = true; }
  void draw(const TextScreen&) override {}
  void ringBell() override {}
  // One step of the script: a picture written, or a key typed.
  void waitForKeys() override {
    if (next_ == steps_.size()) {
      throw StopRequest(0);
    }
    Step& step = steps_[next_++];
    if (step.is_picture) {
      writePicture(step.name);
      return;
    }
    step.key.code = step.code_text;
    step.key.key = step.key_text;
    if (const auto down = mapper_.keyDown(step.key).key) {
      addKey(*down);
    }
    if (const auto up = mapper_.keyUp(step.key)) {
      addKey(*up);
    }
  }

  void writePicture(const std::string& name) const {
    static Picture picture;
    renderPicture(ScreenSnapshot::of(*screen_), picture);
    std::ofstream out(out_dir_ + "/" + name + ".pic", std::ios::binary);
    out.write(reinterpret_cast<const char*>(picture.data()), static_cast<std::streamsize>(picture.size()));
    if (!out) {
      throw std::runtime_error("cannot write " + out_dir_ + "/" + name + ".pic");
    }
  }

  std::vector<Step> steps_;
  std::string out_dir_;
  const TextScreen* screen_ = nullptr;
  bool open_ = false;
  web::KeyMapper mapper_;
  std::size_t next_ = 0;
  TranscriptLines transcript_;
};

std::vector<Step> readScript(std::istream& in) {
  std::vector<Step> steps;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string verb;
    fields >> verb;
    Step step;
    if (verb == "picture") {
      step.is_picture = true;
      fields >> step.name;
    } else if (verb == "key") {
      int modifiers = 0;
      fields >> modifiers >> step.code_text;
      fields.get();  // the one space before the key
      std::getline(fields, step.key_text);
      step.key.ctrl = (modifiers & 1) != 0;
      step.key.shift = (modifiers & 2) != 0;
      step.key.alt = (modifiers & 4) != 0;
      step.key.meta = (modifiers & 8) != 0;
    } else if (!verb.empty()) {
      throw std::runtime_error("unknown script line: " + line);
    } else {
      continue;
    }
    steps.push_back(step);
  }
  return steps;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: vellora_web_reference HH:MM:SS.hh OUT_DIR < script\n";
    return 2;
  }
  LocalTime time;
  if (std::sscanf(argv[1], "%d:%d:%d.%d", &time.hours, &time.minutes, &time.seconds, &time.hundredths) != 4) {
    std::cerr << "vellora_web_reference: the time is HH:MM:SS.hh\n";
    return 2;
  }
  try {
    ScriptFrontEnd front_end(readScript(std::cin), argv[2]);
    FixedClock clock(time);
    TonePlayer tones(TonePlayer::Drive::manual);
    Console console(front_end.display(), front_end.keys(), clock, tones);
    front_end.watch(console.screen());
    console.setTranscriptListener(front_end.listener());
    runSession(console, front_end, true);
    std::cout << console.screen().toString() << "\n";
    std::ofstream transcript(std::string(argv[2]) + "/transcript.txt", std::ios::binary);
    transcript << front_end.transcriptLines();
    if (!transcript) {
      throw std::runtime_error(std::string("cannot write ") + argv[2] + "/transcript.txt");
    }
  } catch (const std::exception& error) {
    std::cerr << "vellora_web_reference: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
