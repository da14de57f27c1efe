/*
 * Passes screens, bells, work and keys between the game's thread and the main thread under one
 * mutex. The game's side stores what it hands over and posts a wake-up; the main thread collects
 * it with take() and reports finished work through the condition variable. A newer screen replaces
 * one not yet taken and bells merge into one, while keys queue in order.
 */
#include "window/handover.h"

#include <utility>

#include "core/run_error.h"

namespace vellora::window {

Handover::Handover(std::function<bool()> wake) : wake_(std::move(wake)) {}

void Handover::startServing() {
  const std::lock_guard lock(mutex_);
  serving_ = true;
  game_over_ = false;
}

void Handover::stopServing() {
  const std::lock_guard lock(mutex_);
  serving_ = false;
}

void Handover::requestStop(int signal_number) {
  const std::lock_guard lock(mutex_);
  if (stop_signal_ == 0) {
    stop_signal_ = signal_number;
  }
  changed_.notify_all();
  postWake();
}

int Handover::stopSignal() {
  const std::lock_guard lock(mutex_);
  return stop_signal_;
}

bool Handover::present(const ScreenSnapshot& screen) {
  const std::lock_guard lock(mutex_);
  if (!serving_) {
    return false;
  }
  screen_ = screen;
  postWake();
  return true;
}

void Handover::ringBell() {
  const std::lock_guard lock(mutex_);
  ring_ = true;
  postWake();
}

void Handover::onMainThread(const std::function<void()>& work) {
  std::unique_lock lock(mutex_);
  // The main thread must not wait here for itself, as nobody would be left to run the work. The
  // lock is released first because the mutex is not recursive and the work may call the handover
  // again.
  if (!serving_ || std::this_thread::get_id() == main_thread_) {
    lock.unlock();
    work();
    return;
  }
  // A pointer is enough: the caller's function outlives the wait below, which ends only after the
  // work has run.
  work_ = &work;
  work_done_ = false;
  work_error_ = nullptr;
  postWake();
  changed_.wait(lock, [this] { return work_done_; });
  if (work_error_) {
    std::rethrow_exception(std::exchange(work_error_, nullptr));
  }
}

std::deque<Key> Handover::waitKeys() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return stop_signal_ != 0 || !keys_.empty(); });
  // A stop goes before keys: those still queued are not returned.
  if (stop_signal_ != 0) {
    throw StopRequest(stop_signal_);
  }
  return std::exchange(keys_, {});
}

std::deque<Key> Handover::takeKeys() {
  const std::lock_guard lock(mutex_);
  if (stop_signal_ != 0) {
    return {};
  }
  return std::exchange(keys_, {});
}

void Handover::discardTypeahead() {
  const std::lock_guard lock(mutex_);
  keys_.clear();
}

void Handover::gameOver() {
  const std::lock_guard lock(mutex_);
  game_over_ = true;
  changed_.notify_all();
  postWake();
}

void Handover::pushKey(Key key) {
  const std::lock_guard lock(mutex_);
  keys_.push_back(key);
  changed_.notify_all();
}

Handover::Taken Handover::take() {
  std::unique_lock lock(mutex_);
  // Cleared before anything is taken: a hand-over made after this look posts a wake-up of its own.
  wake_posted_ = false;
  const std::function<void()>* work = work_;
  Taken taken{std::exchange(screen_, std::nullopt), std::exchange(ring_, false)};
  lock.unlock();
  // Run without the lock, which runWork() takes itself afterwards. Until then work_ stays set, so
  // finished() remains false.
  if (work != nullptr) {
    runWork(*work);
  }
  return taken;
}

bool Handover::finished() {
  const std::lock_guard lock(mutex_);
  return game_over_ && work_ == nullptr;
}

void Handover::serveNoMore() {
  std::unique_lock lock(mutex_);
  // Cleared under the same lock that reads work_, so no work falls between: it was either stored
  // before and is run here, or it comes later and runs on its caller's thread.
  serving_ = false;
  if (const std::function<void()>* work = work_) {
    lock.unlock();
    runWork(*work);
    lock.lock();
  }
  changed_.wait(lock, [this] { return game_over_; });
}

void Handover::postWake() {
  if (!wake_posted_) {
    wake_posted_ = wake_();
  }
}

void Handover::runWork(const std::function<void()>& work) {
  std::exception_ptr error;
  try {
    work();
  } catch (...) {
    // Caught here so that it does not unwind the main thread's loop; onMainThread() rethrows it to
    // the caller that asked for the work.
    error = std::current_exception();
  }
  const std::lock_guard lock(mutex_);
  work_ = nullptr;
  work_done_ = true;
  // Moved, not copied: the only reference goes to the thread that rethrows it, which frees it.
  work_error_ = std::move(error);
  changed_.notify_all();
}

}  // namespace vellora::window
