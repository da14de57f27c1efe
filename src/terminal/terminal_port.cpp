/*
 * Passes keys from the key source to the port, one per wait or poll. `keys_` is set only once
 * opening has fully succeeded; while it is null, waiting throws and polling or discarding does
 * nothing.
 */
#include "terminal/terminal_port.h"

#include <optional>

#include "core/run_error.h"
#include "terminal/key_source.h"
#include "terminal/terminal_session.h"

namespace vellora::terminal {

void TerminalPort::requestStop(int signal_number) {
  // Stored before the wake-up, so the woken wait finds the number.
  stop_signal_.store(signal_number);
  wake_.wake();
}

void TerminalPort::openTerminal(TerminalSession& session, CursesKeySource& keys, std::source_location where,
                                const std::function<void()>& prepare) {
  session.open(where);
  try {
    if (prepare) {
      prepare();
    }
    keys.open();
  } catch (...) {
    session.close();
    throw;
  }
  keys_ = &keys;
}

void TerminalPort::closeTerminal(TerminalSession& session, CursesKeySource& keys) {
  keys_ = nullptr;
  session.close();
  keys.close();
}

void TerminalPort::waitForKeys() {
  if (keys_ == nullptr) {
    throw RunError(ErrorCode::illegalFunctionCall);
  }
  for (;;) {
    keys_->throwIfStopped();
    // Keys already queued go first, since beforeKeyWait may block and drop them.
    if (const std::optional<Key> key = keys_->take()) {
      addKey(*key);
      return;
    }
    beforeKeyWait();
    // Without a key, the loop checks the stop request and window size again.
    if (keys_->fill(true)) {
      addKey(*keys_->take());
      return;
    }
  }
}

void TerminalPort::pollKeys() {
  if (keys_ != nullptr && (keys_->ready() || keys_->fill(false))) {
    addKey(*keys_->take());
  }
}

void TerminalPort::discardPending() {
  if (keys_ != nullptr) {
    keys_->discard();
  }
}

}  // namespace vellora::terminal
