#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "keyboard/keys.h"
#include "screen/text_screen.h"

namespace vellora::window {

// Where the window's two threads meet. The main thread owns the window and its events (SDL wants
// them there) and sleeps in its event wait; the game runs on a thread of its own. The game's side
// hands over screens and bells, has work done on the main thread, and takes the keys handed back;
// the main thread's side is woken, takes what was handed over, and hands keys back. A stop, from any
// thread, ends the game's waits for keys.
//
// Until startServing() and after stopServing() or serveNoMore(), no main thread waits to be woken:
// work then runs on the thread that asks for it.
class Handover {
 public:
  // `wake` makes the main thread's wait return, so that it calls take(). It is called from any
  // thread, with the handover's lock held, and says whether the wake-up was posted; until the main
  // thread has taken what was handed over no other wake-up is posted, and one that failed is tried
  // again by the next hand-over. On the main thread, whose id it keeps.
  explicit Handover(std::function<bool()> wake);
  Handover(const Handover&) = delete;
  Handover& operator=(const Handover&) = delete;

  // ---- Either side ----
  // On the main thread, before the game's thread starts: it serves from now on.
  void startServing();
  // On the main thread, once the game's thread has ended.
  void stopServing();
  // Any thread: the game is to stop with `signal_number`; the first stop holds.
  void requestStop(int signal_number);
  // Any thread: the signal of that first stop, or 0.
  int stopSignal();

  // ---- The game's side ----
  // Hands `screen` over to be shown, in place of one not yet taken. False, with nothing handed
  // over, while no main thread serves: the caller then shows it itself.
  bool present(const ScreenSnapshot& screen);
  // Asks for the console's bell.
  void ringBell();
  // Runs `work` on the main thread and returns once it is done, with what it threw; at once on the
  // calling thread when that is the main thread or no main thread serves.
  void onMainThread(const std::function<void()>& work);
  // Blocks until a key has been handed back and takes every key that has; throws StopRequest once a
  // stop was asked for.
  std::deque<Key> waitKeys();
  // The keys handed back so far, without waiting (none, too, once a stop was asked for).
  std::deque<Key> takeKeys();
  void discardTypeahead();
  // The game is over: the main thread's loop ends once nothing is left to do for it.
  void gameOver();

  // ---- The main thread's side ----
  void pushKey(Key key);
  // What was handed over since the last take, after running the work that waits.
  struct Taken {
    std::optional<ScreenSnapshot> screen;
    bool ring = false;
  };
  Taken take();
  // The game is over and no work waits.
  bool finished();
  // The main thread can serve no longer (its events failed): runs the work that waits, lets any
  // later work run on the thread that asks, and waits until the game is over.
  void serveNoMore();

 private:
  void postWake();
  void runWork(const std::function<void()>& work);

  const std::function<bool()> wake_;
  const std::thread::id main_thread_ = std::this_thread::get_id();

  std::mutex mutex_;
  std::condition_variable changed_;  // a key, a stop, a piece of work done, the game over
  std::deque<Key> keys_;
  int stop_signal_ = 0;
  std::optional<ScreenSnapshot> screen_;  // the newest screen, not yet taken
  bool ring_ = false;
  const std::function<void()>* work_ = nullptr;
  bool work_done_ = false;
  std::exception_ptr work_error_;
  bool wake_posted_ = false;
  bool serving_ = false;
  bool game_over_ = false;
};

}  // namespace vellora::window
