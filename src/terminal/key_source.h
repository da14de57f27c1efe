#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

#include "keyboard/keys.h"
#include "posix/wake_pipe.h"
#include "terminal/key_decoder.h"

namespace vellora::terminal {

class TerminalSession;

// The keyboard of the terminal: the terminal library decodes the sequences of the terminal
// description (and those it is taught from the common table), the KeyDecoder the rest. Waits block
// in poll() on the terminal and on `wake`, never with a timeout of their own except while a key
// waits for the rest of its bytes.
class CursesKeySource {
 public:
  using Clock = std::chrono::steady_clock;

  // `wake` is woken for a stop (then `stop_signal` is set) or a window change, which calls
  // `on_window_change`.
  CursesKeySource(const TerminalSession& session, const WakePipe& wake, const std::atomic<int>& stop_signal,
                  std::function<void()> on_window_change);

  // Once the session is open: teaches the terminal library the common sequences it lacks and maps
  // every key code to its key.
  void open();
  void close();

  // Reads until a whole key is ready and no key is begun after it (true): the bytes that arrived
  // with a key are all read before the caller gets it. Without `block` it comes back false when no
  // input is there; with it, it waits for input, but also comes back false when woken for another
  // reason (a window change), so that the caller can look again. Throws StopRequest once a stop was
  // requested, and StopRequest(SIGHUP) when the terminal has gone away.
  bool fill(bool block);
  std::optional<Key> take() {
    const std::optional<Keystroke> keystroke = decoder_.take();
    return keystroke ? std::optional<Key>(gameKey(*keystroke)) : std::nullopt;
  }
  bool ready() const { return decoder_.keyReady(); }
  // Throws away everything typed so far, decoded or not.
  void discard();
  void throwIfStopped() const;

 private:
  enum class Woken { input, other, timeout };

  std::optional<RawInput> readRaw();
  // Waits for input, a wake-up or `until`.
  Woken waitForInput(std::optional<Clock::time_point> until);

  const TerminalSession& session_;
  const WakePipe& wake_;
  const std::atomic<int>& stop_signal_;
  std::function<void()> on_window_change_;
  KeyDecoder decoder_;
  // The last read found nothing, and nothing has been read or waited for since: ncurses holds no
  // input, so a read before the next wait would only find nothing again.
  bool drained_ = false;
  // poll() has just seen input: the next read can go straight to read(), which returns at once.
  bool input_seen_ = false;
};

}  // namespace vellora::terminal
