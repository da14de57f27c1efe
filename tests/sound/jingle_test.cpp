// The jingle after the title, recorded from the real program as a player hears it: in a terminal
// and in a window, five tones back to back at the speaker's pitches and lengths.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "sound/pulse_server.h"
#include "sound/tone_analysis.h"
#include "window/window_fixture.h"

namespace vellora::sound {
namespace {

using namespace std::chrono_literals;

// The sound device opens in the background while the title shows, and the jingle does not wait for
// it: once its stream runs, it takes over from the silent clock within a few blocks.
constexpr double kDeviceSeconds = 0.5;
// The jingle lasts 627 ticks, about 1.08 s, after the key that ends the title's pause.
constexpr auto kJingleTime = 2500ms;

std::vector<std::string> soundEnvironment(const PulseServer& pulse) {
  return {"SDL_AUDIODRIVER=pulseaudio", "PULSE_SERVER=" + pulse.address()};
}

// The tones of a recording, with what it holds for messages.
struct Heard {
  std::vector<Tone> tones;
  std::string recording;
};

Heard listen(const std::vector<float>& samples) {
  float peak = 0;
  for (const float s : samples) {
    peak = std::max(peak, std::fabs(s));
  }
  char line[96];
  std::snprintf(line, sizeof line, "a recording of %.2f s, peak %.3f\n",
                samples.size() / double(PulseServer::kRateHz), peak);
  return {findTones(samples, PulseServer::kRateHz), line};
}

::testing::AssertionResult sounds(const Heard& heard, std::span<const ExpectedTone> expected) {
  const std::vector<Tone>& tones = heard.tones;
  const auto differences = compareTones(tones, expected);
  if (differences.empty()) {
    return ::testing::AssertionSuccess();
  }
  auto failure = ::testing::AssertionFailure() << "not the tones expected:\n";
  for (const std::string& difference : differences) {
    failure << "  " << difference << "\n";
  }
  return failure << heard.recording << "tones heard:\n" << describeTones(tones);
}

// The program in a pseudo-terminal of its own, read until a text appears.
class TerminalGame {
 public:
  explicit TerminalGame(const std::vector<std::string>& environment) {
    winsize size{};
    size.ws_row = 30;
    size.ws_col = 80;
    std::vector<std::string> env = {"TERM=xterm-256color", "LANG=C.UTF-8", "TZ=UTC", "HOME=/tmp",
                                    "PATH=/usr/bin:/bin"};
    if (const char* lsan = std::getenv("LSAN_OPTIONS")) {
      env.push_back(std::string("LSAN_OPTIONS=") + lsan);
    }
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& e : env) {
      envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::string path = window_test::gamePath();
    char* argv[] = {path.data(), nullptr};
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      ::execve(argv[0], argv, envp.data());
      ::_exit(127);
    }
  }
  ~TerminalGame() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (master_ >= 0) {
      ::close(master_);
    }
  }

  bool waitForText(const std::string& text, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (output_.find(text) == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd poller{master_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&poller, 1, static_cast<int>(left.count())) != 1) {
        return false;
      }
      char buffer[4096];
      const ssize_t got = ::read(master_, buffer, sizeof buffer);
      if (got <= 0) {
        return false;
      }
      output_.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }
  void type(const std::string& keys) { static_cast<void>(::write(master_, keys.data(), keys.size())); }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  std::string output_;
};

TEST(Jingle, InTheTerminal) {
  if (!PulseServer::installed()) {
    GTEST_SKIP() << "pulseaudio, pactl and parec are needed";
  }
  PulseServer pulse;
  ASSERT_EQ(pulse.failure(), "");
  pulse.startRecording();
  TerminalGame game(soundEnvironment(pulse));
  ASSERT_TRUE(game.waitForText("Press any key to continue"));
  ASSERT_TRUE(pulse.waitForPlaying(kDeviceSeconds));
  game.type(" ");
  ASSERT_TRUE(game.waitForText("BET"));
  std::this_thread::sleep_for(kJingleTime);
  EXPECT_TRUE(sounds(listen(pulse.stopRecording()), kJingle));
}

class SoundInTheWindow : public window_test::WindowTest {};

TEST_F(SoundInTheWindow, TheJingleAfterTheTitleThenTheBellForARefusedKey) {
  if (!PulseServer::installed()) {
    GTEST_SKIP() << "pulseaudio, pactl and parec are needed";
  }
  PulseServer pulse;
  ASSERT_EQ(pulse.failure(), "");
  pulse.startRecording();
  if (!startServer()) {
    return;
  }
  window_test::GameLaunch launch;
  launch.environment = soundEnvironment(pulse);
  startGame(launch);
  const Key space = Key::chr(' ');
  const auto screens = window_test::screensAlong({window_test::pressed("space", space)});
  ASSERT_TRUE(waitForScreen(screens[0]));
  ASSERT_TRUE(pulse.waitForPlaying(kDeviceSeconds));
  ASSERT_TRUE(server->xdotool({"key", "space"}));
  ASSERT_TRUE(waitForScreen(screens[1]));
  std::this_thread::sleep_for(kJingleTime);
  // A window has no terminal bell to ring: it sounds a PC's, 1,193,182 / 1331 Hz for 31/64 s.
  ASSERT_TRUE(server->xdotool({"key", "Up"}));
  std::this_thread::sleep_for(1500ms);
  const Heard heard = listen(pulse.stopRecording());
  const auto& tones = heard.tones;
  ASSERT_GE(tones.size(), 5u) << heard.recording << describeTones(tones);
  EXPECT_TRUE(sounds({{tones.begin(), tones.begin() + 5}, heard.recording}, kJingle));
  const ExpectedTone bell[] = {{896.5, 282}};
  EXPECT_TRUE(sounds({{tones.begin() + 5, tones.end()}, heard.recording}, bell));
}

}  // namespace
}  // namespace vellora::sound
