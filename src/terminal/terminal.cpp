// The terminal front end: the one place that talks to ncurses. ncurses only copies the model's
// cells out and decodes keys; it never wraps, scrolls or echoes on its own. The parts, each in its
// own file: the session (descriptors, modes, giving back), the painter, the key source with its
// decoder, and the size notice.
#include "terminal/terminal.h"

#include <atomic>
#include <optional>

#include "core/run_error.h"
#include "screen/text_screen.h"
#include "posix/wake_pipe.h"
#include "terminal/curses_api.h"
#include "terminal/key_source.h"
#include "terminal/painter.h"
#include "terminal/size_notice.h"
#include "terminal/terminal_session.h"

namespace vellora::terminal {
namespace {

constexpr std::uint8_t kCtrlC = 3;

}  // namespace

struct Terminal::Impl {
  Impl(int in_fd, int out_fd, const FrontEndSettings& front_end_settings)
      : settings(front_end_settings),
        session(in_fd, out_fd, wake),
        painter(session),
        keys(session, wake, stop_signal, [this] { windowChanged(); }) {}
  // The undo steps of the session reach the painter: they run while it is still there.
  ~Impl() { session.close(); }

  void windowChanged() {
    session.followWindowSize();
    painter.invalidate();
    window_changed = true;
  }
  // Waits with the size notice while the terminal is too small, then draws what is due.
  void ensureFits();
  void draw() {
    painter.draw(shown ? &*shown : nullptr);
    dirty = false;
  }

  FrontEndSettings settings;
  // Wakes a wait for a stop request or a window change.
  WakePipe wake;
  std::atomic<int> stop_signal{0};
  TerminalSession session;
  Painter painter;
  CursesKeySource keys;
  bool is_open = false;

  // The last presented screen, kept to be drawn again after a window change.
  std::optional<ScreenSnapshot> shown;
  bool dirty = false;
  bool notice_shown = false;
  bool window_changed = false;
};

void Terminal::Impl::ensureFits() {
  while (tooSmallForScreen(session.rows(), session.columns())) {
    if (!notice_shown || window_changed) {
      painter.hideCursor();
      drawSizeNotice(session.rows(), session.columns());
      notice_shown = true;
      window_changed = false;
    }
    // Only the break gets through while the notice shows; other keys are dropped.
    if (keys.fill(true) && keys.take() == Key::chr(kCtrlC)) {
      throw RunError(ErrorCode::brk);
    }
  }
  window_changed = false;
  if (notice_shown) {
    notice_shown = false;
    painter.invalidate();
  }
  if (painter.stale()) {
    draw();
  }
}

Terminal::Terminal(const FrontEndSettings& settings) : Terminal(-1, -1, settings) {}

Terminal::Terminal(int in_fd, int out_fd, const FrontEndSettings& settings)
    : impl_(std::make_unique<Impl>(in_fd, out_fd, settings)) {}

Terminal::~Terminal() {
  close();
}

void Terminal::open(std::source_location where) {
  Impl& m = *impl_;
  if (m.is_open) {
    return;
  }
  m.session.open(where);
  try {
    m.painter.open(m.settings.theme_colors);
    m.keys.open();
  } catch (...) {
    m.session.close();
    throw;
  }
  m.shown.reset();
  m.dirty = false;
  m.notice_shown = false;
  m.window_changed = false;
  m.is_open = true;
}

bool Terminal::isOpen() const {
  return impl_->is_open;
}

void Terminal::close() {
  Impl& m = *impl_;
  m.session.close();
  m.keys.close();
  m.shown.reset();
  m.is_open = false;
}

void Terminal::present(const TextScreen& screen) {
  Impl& m = *impl_;
  if (!m.is_open) {
    return;
  }
  if (!m.shown || screen.revision() != m.shown->revision) {
    m.shown = ScreenSnapshot::of(screen);
    m.dirty = true;
  }
  m.ensureFits();
  if (m.dirty) {
    m.draw();
  }
}

void Terminal::bell() {
  if (impl_->is_open) {
    beep();
  }
}

Key Terminal::waitKey() {
  Impl& m = *impl_;
  if (!m.is_open) {
    throw RunError(ErrorCode::illegalFunctionCall);
  }
  for (;;) {
    m.keys.throwIfStopped();
    if (const std::optional<Key> key = m.keys.take()) {
      return *key;
    }
    m.ensureFits();
    if (m.keys.fill(true)) {
      return *m.keys.take();
    }
  }
}

bool Terminal::keyWaiting() {
  Impl& m = *impl_;
  return m.is_open && (m.keys.ready() || m.keys.fill(false));
}

void Terminal::discardTypeahead() {
  Impl& m = *impl_;
  if (m.is_open) {
    m.keys.discard();
  }
}

void Terminal::emergencyRestore() noexcept {
  impl_->session.emergencyRestore();
}

void Terminal::requestStop(int signal_number) {
  Impl& m = *impl_;
  m.stop_signal.store(signal_number);
  m.wake.wake();
}

}  // namespace vellora::terminal
