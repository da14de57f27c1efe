#pragma once

#include <memory>

#include "core/source_location.h"
#include "front_end/native_front_end.h"
#include "terminal/terminal_port.h"

namespace vellora::terminal {

// The real terminal, through ncursesw: shows the screen model's cells on the alternate screen and
// reads keys with terminfo's key decoding. The display is standard output when that is a terminal,
// otherwise the controlling terminal (/dev/tty).
class Terminal final : public TerminalPort {
 public:
  // Finds the terminal and checks that the game can run on it, taking nothing over yet: throws
  // StartupError when there is no terminal, TERM is not set or names no known terminal type, or the
  // type cannot place the cursor and clear the screen.
  explicit Terminal(const FrontEndSettings& settings = {});
  // Shows the screen on `out_fd` and reads keys from `in_fd`, terminals that the caller keeps open
  // and closes. Only the pseudo-terminal tests use this; the program finds its terminal itself.
  Terminal(int in_fd, int out_fd, const FrontEndSettings& settings = {});
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool isOpen() const override;
  // Gives the terminal back exactly as it was found: leaves the alternate screen, restores the
  // modes, shows the cursor, resets colours. Safe to call more than once and after a failed open.
  void close() override;
  // For fatal signal handlers: restores the terminal modes and writes the reset sequences with
  // async-signal-safe calls only.
  void emergencyRestore() noexcept override;

 private:
  // Raises "Illegal function call" when the terminal cannot be taken over.
  void openDisplay(std::source_location where) override;
  void draw(const TextScreen& screen) override;
  // While the terminal is too small for the screen, waits with a notice in its place.
  void presented() override;
  void ringBell() override;
  void beforeKeyWait() override;

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vellora::terminal
