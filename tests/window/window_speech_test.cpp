// The window with --screen-reader: the picture as always, and the transcript said through a
// speech-dispatcher of the test's own, which writes down what it is asked to say.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "speech/speaker.h"
#include "window/speech_server.h"
#include "window/window_fixture.h"

namespace vellora::window_test {
namespace {

const Step kSpace = pressed("space", Key::chr(' '));
constexpr int kStoppedByTerm = 128 + SIGTERM;
constexpr int kHungUp = 128 + SIGHUP;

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

// Waits until the game has written something to standard error; false after 10 s.
bool waitForErrorOutput(WindowGame& game) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (game.errorOutput().empty()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(20ms);
  }
  return true;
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
  // The speech is given up on while the game plays: the line comes when it comes.
  EXPECT_TRUE(waitForErrorOutput(*game));
  game->sendSignal(SIGTERM);
  const ExitStatus exit = game->waitExit();
  ASSERT_TRUE(exit.exited);
  EXPECT_EQ(exit.code, kStoppedByTerm);
  const std::string errors = game->errorOutput();
  EXPECT_EQ(errors.rfind("vellora: no speech: ", 0), 0u) << errors;
  EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
  std::filesystem::remove_all(directory);
}

// A speech server that has hung holds up neither the window nor the end: one that never answers the
// first command, so that the speech never opens, and one that answers the start-up and then hangs
// on the first line, so that the speech is stuck in it. The game plays on its own, and the program
// ends at once when the window is closed or it is told to.
TEST_F(WindowSpeechTest, AHungSpeechServerHoldsUpNeitherTheWindowNorTheEnd) {
  enum class Finish { closeButton, terminate };
  struct Case {
    const char* what;
    const char* hangs_at;
    Finish finish;
    int status;
    std::string errors;
  };
  const std::string unanswered = "vellora: no speech: speech-dispatcher does not answer\n";
  const Case cases[] = {
      {"silent from the start, closed", "SET SELF CLIENT_NAME", Finish::closeButton, kHungUp, unanswered},
      {"silent from the start, terminated", "SET SELF CLIENT_NAME", Finish::terminate, kStoppedByTerm,
       unanswered},
      {"hung in the first line, closed", "SPEAK", Finish::closeButton, kHungUp, ""},
      {"hung in the first line, terminated", "SPEAK", Finish::terminate, kStoppedByTerm, ""},
  };
  const std::vector<Step> steps = {kSpace};
  const std::vector<ScreenSnapshot> screens = screensAlong(steps);
  if (!startServer()) {
    return;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HungSpeechServer speech_server(c.hangs_at);
    ASSERT_EQ(speech_server.failure(), "");
    GameLaunch launch;
    launch.arguments = {"--window", "--screen-reader"};
    launch.environment = {"SPEECHD_ADDRESS=" + speech_server.address()};
    startGame(launch);
    ASSERT_TRUE(speech_server.waitUntilHung());
    const auto hung = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitForScreen(screens[0]));
    // The title comes as it comes without speech (within a few tenths of a second): a window that
    // waited for the speech, even no longer than the speaker gives it to open, would come later.
    EXPECT_LT(std::chrono::steady_clock::now() - hung, speech::Speaker::kOpenBound / 2);
    ASSERT_TRUE(play(steps, screens));
    if (!c.errors.empty()) {
      // The speech is given up on while the game waits for the bet.
      EXPECT_TRUE(waitForErrorOutput(*game));
    }
    if (c.finish == Finish::closeButton) {
      const auto window = server->findWindow(kWindowTitle);
      ASSERT_TRUE(window);
      server->askToClose(*window);
    } else {
      game->sendSignal(SIGTERM);
    }
    const ExitStatus exit = game->waitExit(1s);
    ASSERT_TRUE(exit.exited) << "still running 1 s after it was told to end";
    EXPECT_EQ(exit.code, c.status);
    EXPECT_EQ(game->errorOutput(), c.errors);
    game.reset();
  }
}

}  // namespace
}  // namespace vellora::window_test
