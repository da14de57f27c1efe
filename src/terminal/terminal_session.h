#pragma once

#include <termios.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/source_location.h"
#include "posix/wake_pipe.h"

namespace vellora::terminal {

// The terminal as a session: which descriptors show the screen and give the keys, the modes taken
// over, the terminal library's screen on them, and everything needed to give it all back. Every
// step that changes something pushes its own undo; close() runs them in reverse, so a failed open
// gives back exactly what it took.
class TerminalSession {
 public:
  // What the session is for: the game's screen drawn on the terminal, or the keyboard alone (a
  // line mode, whose output is plain text written by its own front end: the terminal library then
  // decodes keys and writes nothing to the terminal).
  enum class Use { screen, keysOnly };

  // `in_fd`/`out_fd`: terminals that the caller keeps open, or -1 to find the terminal (standard
  // output when it is one, else /dev/tty). Checks that the game can run there, and throws
  // StartupError with a sentence for the user when it cannot; nothing is changed yet. A window
  // change wakes `window_change`.
  TerminalSession(int in_fd, int out_fd, const WakePipe& window_change, Use use = Use::screen);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Takes the terminal over: raw modes, the terminal library's screen (which enters the alternate
  // screen once something is drawn), no echo, keypad decoding, the window-change handler. Raises
  // "Illegal function call" (with `where`) when there is no usable terminal; what was taken is
  // given back first.
  void open(std::source_location where);
  // Gives the terminal back as found. Safe more than once and after a failed open.
  void close();
  // Adds a step to the undo of the open session; close() runs it before those pushed earlier.
  void onClose(std::function<void()> undo) { undo_.push_back(std::move(undo)); }
  // For fatal signal handlers: restores the modes and writes the reset sequences with
  // async-signal-safe calls only.
  void emergencyRestore() noexcept;

  int inFd() const { return in_fd_; }
  int outFd() const { return out_fd_; }
  // Writes a capability string straight to the terminal, without its padding.
  void writeCapability(const char* text) const;
  // Follows the terminal's window size (after a window change).
  void followWindowSize();
  // Rows and columns of the terminal library's screen.
  int rows() const;
  int columns() const;

 private:
  void findTerminal();
  void checkTerminalType() const;
  void takeModes(std::source_location where);
  void openScreen(std::source_location where);
  void enforceRawModes();
  void prepareEmergencyBytes();
  void watchWindowSize();

  const WakePipe& window_change_;
  Use use_ = Use::screen;
  int in_fd_ = -1;
  int out_fd_ = -1;
  // Descriptors of /dev/tty opened here, closed with the session.
  std::vector<int> owned_fds_;
  std::vector<std::function<void()>> undo_;
  FILE* out_file_ = nullptr;
  FILE* in_file_ = nullptr;

  // Read by emergencyRestore from a signal handler: set before `emergency_armed_`, unchanged after.
  struct termios saved_out_ {};
  struct termios saved_in_ {};
  bool have_saved_in_ = false;
  std::array<char, 256> reset_bytes_{};
  std::size_t reset_length_ = 0;
  std::atomic<bool> emergency_armed_{false};
};

}  // namespace vellora::terminal
