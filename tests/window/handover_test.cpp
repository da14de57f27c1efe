/*
 * Checks how a game's thread and the main thread trade work, screens, the bell and keys through
 * one Handover. The game hands something over and wakes the main thread, whose take() runs waiting
 * work and returns the newest screen and the bell; keys and a stop travel the other way. The
 * thread that runs the test plays the main thread and sleeps in MainWait, while a second thread
 * plays the game where one side has to block. Before startServing() nothing is queued for the main
 * thread: work runs at once, and present() leaves the drawing to its caller.
 */
#include "window/handover.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/run_error.h"

namespace vellora::window {
namespace {

// The main thread's wait, as the test's own thread (which made the handover) sleeps in it: woken
// by the handover's wake-ups, which it counts. `refuse` wake-ups fail first, as a full event queue
// makes SDL_PushEvent fail.
class MainWait {
 public:
  // False tells the handover that no wake-up is on its way, so the next hand-over has to try
  // again; attempts counts refused calls as well, posted_ does not.
  bool wake() {
    const std::lock_guard lock(mutex_);
    ++attempts;
    if (refuse > 0) {
      --refuse;
      return false;
    }
    ++posted_;
    woken_.notify_all();
    return true;
  }
  // Blocks until a wake-up has been posted since the last one waited for.
  void waitForWake() {
    std::unique_lock lock(mutex_);
    // The predicate also accepts a wake-up posted before this wait began, so it cannot be missed,
    // and it sees through spurious wakes.
    woken_.wait(lock, [this] { return posted_ > seen_; });
    // Catches up with the count instead of adding one: after two posts a single wait uses up both,
    // and the next one blocks.
    seen_ = posted_;
  }
  int posted() {
    const std::lock_guard lock(mutex_);
    return posted_;
  }

  int refuse = 0;
  int attempts = 0;

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  int posted_ = 0;
  int seen_ = 0;
};

struct HandoverTest : ::testing::Test {
  MainWait main;
  // Declared after main, whose wake() it calls, so that it is built later and destroyed first.
  Handover handover{[this] { return main.wake(); }};
  const std::thread::id main_thread = std::this_thread::get_id();
};

ScreenSnapshot screenNumber(std::uint64_t revision) {
  ScreenSnapshot screen;
  screen.revision = revision;
  return screen;
}

// The game's thread stays inside onMainThread() until take() has run the work; an exception thrown
// by the work comes out there, in the game, and not out of take().
TEST_F(HandoverTest, WorkRunsOnTheMainThreadAndHandsBackItsEnd) {
  struct Case {
    const char* what;
    bool throws;
  };
  const Case cases[] = {{"work that returns", false}, {"work that throws", true}};
  handover.startServing();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<std::thread::id> ran_on;
    std::string game_saw = "nothing";
    std::thread game([&] {
      try {
        handover.onMainThread([&] {
          ran_on = std::this_thread::get_id();
          if (c.throws) {
            throw std::runtime_error("no window");
          }
        });
        game_saw = "done";
      } catch (const std::runtime_error& error) {
        game_saw = error.what();
      }
    });
    main.waitForWake();
    // Has to come before the join, as the game cannot end while its work waits.
    EXPECT_FALSE(handover.take().screen);
    game.join();
    EXPECT_EQ(ran_on, main_thread);
    EXPECT_EQ(game_saw, c.throws ? "no window" : "done");
  }
}

TEST_F(HandoverTest, WorkRunsAtOnceWhereNoMainThreadWaitsForIt) {
  struct Case {
    const char* what;
    bool serving;
    bool from_main_thread;
  };
  const Case cases[] = {{"before the event loop serves", false, false},
                        {"on the main thread itself", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case that does not serve must stay first: both share one handover, and the loop does not
    // switch serving off again.
    if (c.serving) {
      handover.startServing();
    }
    std::optional<std::thread::id> ran_on;
    std::thread::id asked_on;
    const auto ask = [&] {
      asked_on = std::this_thread::get_id();
      handover.onMainThread([&] { ran_on = std::this_thread::get_id(); });
    };
    if (c.from_main_thread) {
      ask();
    } else {
      std::thread(ask).join();
    }
    EXPECT_EQ(ran_on, asked_on);
    EXPECT_EQ(main.posted(), 0);
  }
}

TEST_F(HandoverTest, TheNewestScreenAndTheBellWithOneWakeUp) {
  EXPECT_FALSE(handover.present(screenNumber(1))) << "nobody serves yet: the caller draws";
  handover.startServing();
  std::thread game([&] {
    EXPECT_TRUE(handover.present(screenNumber(2)));
    handover.ringBell();
    EXPECT_TRUE(handover.present(screenNumber(3)));
  });
  game.join();
  EXPECT_EQ(main.posted(), 1) << "one wake-up until the main thread has taken what waits";
  main.waitForWake();
  // present() refused screen 1 and kept nothing of it; screen 3 then replaced screen 2, while the
  // bell rung between them is kept.
  Handover::Taken taken = handover.take();
  ASSERT_TRUE(taken.screen);
  EXPECT_EQ(taken.screen->revision, 3u);
  EXPECT_TRUE(taken.ring);

  taken = handover.take();
  EXPECT_FALSE(taken.screen);
  EXPECT_FALSE(taken.ring);
  EXPECT_TRUE(handover.present(screenNumber(4)));
  EXPECT_EQ(main.posted(), 2) << "a hand-over after the take wakes the main thread again";
}

TEST_F(HandoverTest, AFailedWakeUpIsTriedAgainByTheNextHandOver) {
  handover.startServing();
  main.refuse = 1;
  handover.ringBell();
  // The bell outlives its failed wake-up: it stays queued, and the second attempt, made for the
  // screen, announces both.
  EXPECT_EQ(main.posted(), 0);
  EXPECT_TRUE(handover.present(screenNumber(1)));
  EXPECT_EQ(main.attempts, 2);
  EXPECT_EQ(main.posted(), 1);
  const Handover::Taken taken = handover.take();
  EXPECT_TRUE(taken.ring);
  EXPECT_TRUE(taken.screen);
}

TEST_F(HandoverTest, KeysComeBackInOrderUntilAStopEndsTheWait) {
  handover.startServing();
  std::vector<Key> read;
  std::optional<int> stopped_by;
  std::thread game([&] {
    try {
      for (;;) {
        for (const Key& key : handover.waitKeys()) {
          read.push_back(key);
        }
      }
    } catch (const StopRequest& stop) {
      stopped_by = stop.signalNumber();
    }
  });
  handover.pushKey(Key::chr('4'));
  handover.pushKey(Key::chr('2'));
  // The game may read the keys before or after the stop arrives; it ends only through the stop.
  std::thread watcher([&] { handover.requestStop(SIGTERM); });
  // Joined first so that SIGTERM is surely the earlier stop; otherwise either signal could win.
  watcher.join();
  handover.requestStop(SIGHUP);  // a later stop does not replace the first
  game.join();
  EXPECT_EQ(stopped_by, SIGTERM);
  // Guards the comparison below, which reads as many entries from typed as read holds. There may
  // be fewer than two if the stop overtakes the game's reading.
  ASSERT_LE(read.size(), 2u);
  const std::vector<Key> typed = {Key::chr('4'), Key::chr('2')};
  EXPECT_TRUE(std::equal(read.begin(), read.end(), typed.begin()));
  EXPECT_THROW(handover.waitKeys(), StopRequest) << "a stopped game's next wait must not block";
  EXPECT_TRUE(handover.takeKeys().empty());
  EXPECT_GE(main.posted(), 1) << "the stop wakes the event loop too";
}

TEST_F(HandoverTest, KeysAreTakenAllAtOnceOrDiscarded) {
  EXPECT_TRUE(handover.takeKeys().empty());
  handover.pushKey(Key::chr('1'));
  handover.pushKey(Key::chr('2'));
  EXPECT_EQ(handover.takeKeys(), (std::deque<Key>{Key::chr('1'), Key::chr('2')}));
  EXPECT_TRUE(handover.takeKeys().empty());
  handover.pushKey(Key::chr('3'));
  handover.discardTypeahead();
  EXPECT_TRUE(handover.takeKeys().empty());
  handover.pushKey(Key::chr('4'));
  EXPECT_EQ(handover.waitKeys(), std::deque<Key>{Key::chr('4')});
}

// The event queue failed while the game waited for work: that work is still done, and the game's
// later work is done on its own thread, until the game is over.
TEST_F(HandoverTest, AMainThreadThatCanServeNoMoreLetsTheGameFinish) {
  handover.startServing();
  // Both threads append to it without a lock, but one after the other, because onMainThread()
  // returns once its work is done.
  std::vector<std::thread::id> ran_on;
  std::thread::id game_thread;
  std::thread game([&] {
    game_thread = std::this_thread::get_id();
    handover.onMainThread([&] { ran_on.push_back(std::this_thread::get_id()); });
    handover.onMainThread([&] { ran_on.push_back(std::this_thread::get_id()); });
    EXPECT_FALSE(handover.present(screenNumber(1)));
    handover.gameOver();
  });
  main.waitForWake();  // the first work waits
  EXPECT_FALSE(handover.finished());
  // Does the first work on this thread, which frees the game to go on; its second work and its
  // screen then find nobody serving.
  handover.serveNoMore();  // returns once the game is over
  game.join();
  EXPECT_EQ(ran_on, (std::vector<std::thread::id>{main_thread, game_thread}));
  EXPECT_TRUE(handover.finished());
}

TEST_F(HandoverTest, TheLoopEndsOnlyOnceTheGameIsOverAndNoWorkWaits) {
  handover.startServing();
  EXPECT_FALSE(handover.finished());
  std::thread game([&] {
    handover.onMainThread([] {});
    handover.gameOver();
  });
  main.waitForWake();
  EXPECT_FALSE(handover.finished()) << "work waits";
  // Runs the empty work and so lets the game reach gameOver(). finished() is asked after the join,
  // since until then the game may not have got that far.
  handover.take();
  game.join();
  EXPECT_TRUE(handover.finished());
}

}  // namespace
}  // namespace vellora::window
