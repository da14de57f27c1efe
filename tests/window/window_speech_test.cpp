// The window with --screen-reader: the picture as always, and the transcript said through a
// speech-dispatcher of the test's own, which writes down what it is asked to say.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "speech/speaker.h"
#include "window/speech_server.h"
#include "window/window_fixture.h"

namespace vellora::window_test {
namespace {

const Step kSpace = pressed("space", Key::chr(' '));
constexpr int kStoppedByTerm = 128 + SIGTERM;

// What the speaker says along these steps when the game runs on the console's own model.
std::vector<std::string> saidAlong(const std::vector<Step>& steps) {
  std::vector<std::string> said;
  struct Recording final : speech::Voice {
    explicit Recording(std::vector<std::string>& said) : said_(said) {}
    void say(const speech::Utterance& utterance) override { said_.push_back(utterance.text); }
    std::vector<std::string>& said_;
  };
  {
    speech::Speaker speaker(std::make_unique<Recording>(said));
    screensAlong(steps, {12, 0, 0, 0}, &speaker);
  }
  return said;
}

class WindowSpeechTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    if (!IsSkipped() && !SpeechServer::installed()) {
      GTEST_SKIP() << "speech-dispatcher and libspeechd are needed";
    }
  }
};

TEST_F(WindowSpeechTest, SaysTheTitleAndTheFirstQuestionInOrder) {
  const std::vector<Step> steps = {kSpace};
  const std::vector<ScreenSnapshot> screens = screensAlong(steps);
  const std::vector<std::string> expected = saidAlong(steps);
  ASSERT_FALSE(expected.empty());
  ASSERT_EQ(expected.back(), "BET?");

  const SpeechServer speech;
  ASSERT_EQ(speech.failure(), "");
  if (!startServer()) {
    return;
  }
  GameLaunch launch;
  launch.arguments = {"--window", "--screen-reader"};
  launch.environment = {"SPEECHD_ADDRESS=" + speech.address()};
  startGame(launch);
  ASSERT_TRUE(play(steps, screens));
  EXPECT_TRUE(speech.waitForSaid(expected.size()));
  EXPECT_EQ(speech.said(), expected);

  game->sendSignal(SIGTERM);
  const ExitStatus exit = game->waitExit();
  ASSERT_TRUE(exit.exited);
  EXPECT_EQ(exit.code, kStoppedByTerm);
  EXPECT_EQ(game->errorOutput(), "");
}

TEST_F(WindowSpeechTest, WithoutSpeechDispatcherOneLineSaysSoAndTheGamePlays) {
  // No server at the address, and none may be started for it.
  char pattern[] = "/tmp/vellora-nospeech-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string directory = pattern;
  std::filesystem::create_directories(directory + "/speech-dispatcher");
  std::ofstream(directory + "/speech-dispatcher/speechd.conf") << "DisableAutoSpawn\n";

  const std::vector<Step> steps = {kSpace};
  const std::vector<ScreenSnapshot> screens = screensAlong(steps);
  if (!startServer()) {
    return;
  }
  GameLaunch launch;
  launch.arguments = {"--window", "--screen-reader"};
  launch.environment = {"SPEECHD_ADDRESS=unix_socket:" + directory + "/speechd.sock",
                        "XDG_CONFIG_HOME=" + directory, "XDG_RUNTIME_DIR=" + directory,
                        // The library's own leak on this path is seen only with the full stack.
                        "ASAN_OPTIONS=fast_unwind_on_malloc=0"};
  startGame(launch);
  EXPECT_TRUE(play(steps, screens));
  game->sendSignal(SIGTERM);
  const ExitStatus exit = game->waitExit();
  ASSERT_TRUE(exit.exited);
  EXPECT_EQ(exit.code, kStoppedByTerm);
  const std::string errors = game->errorOutput();
  EXPECT_EQ(errors.rfind("vellora: no speech: ", 0), 0u) << errors;
  EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
  std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace vellora::window_test
