// The jingle after the title, recorded from the real program as a player hears it: in a terminal
// and in a window, five tones back to back at the speaker's pitches and lengths.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "harness/pty_session.h"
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

// Waits until the program in the terminal has written `text`.
::testing::AssertionResult shows(harness::PtySession& game, std::string_view text) {
  const harness::Outcome outcome =
      game.waitFor([&] { return game.transcript().find(text) != std::string::npos; }, text, 10s);
  if (outcome) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << outcome.message();
}

TEST(Jingle, InTheTerminal) {
  if (!PulseServer::installed()) {
    GTEST_SKIP() << "pulseaudio, pactl and parec are needed";
  }
  PulseServer pulse;
  ASSERT_EQ(pulse.failure(), "");
  pulse.startRecording();
  harness::Launch launch;
  launch.argv = {window_test::gamePath()};
  launch.extra_env = soundEnvironment(pulse);
  harness::PtySession game(launch);
  ASSERT_TRUE(shows(game, "Press any key to continue"));
  ASSERT_TRUE(pulse.waitForPlaying(kDeviceSeconds));
  game.sendKeys(" ");
  ASSERT_TRUE(shows(game, "BET"));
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
