// The terminal front end: the one place that talks to ncurses. ncurses only copies the model's
// cells out and decodes keys; it never wraps, scrolls or echoes on its own. The parts, each in its
// own file: the session (descriptors, modes, giving back), the painter, the key source with its
// decoder, and the size notice.
#include "terminal/terminal.h"

#include <atomic>
#include <optional>

#include "core/run_error.h"
#include "screen/text_screen.h"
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
  // `wake` wakes a wait for a stop request or a window change.
  Impl(int in_fd, int out_fd, const FrontEndSettings& front_end_settings, const WakePipe& wake,
       const std::atomic<int>& stop_signal)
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
    : impl_(std::make_unique<Impl>(in_fd, out_fd, settings, wake(), stopSignal())) {}

Terminal::~Terminal() {
  close();
}

void Terminal::openDisplay(std::source_location where) {
  Impl& m = *impl_;
  if (m.is_open) {
    return;
  }
  openTerminal(m.session, m.keys, where, [&m] { m.painter.open(m.settings.theme_colors); });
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
  closeTerminal(m.session, m.keys);
  m.shown.reset();
  m.is_open = false;
}

void Terminal::draw(const TextScreen& screen) {
  Impl& m = *impl_;
  if (m.is_open) {
    m.shown = ScreenSnapshot::of(screen);
    m.dirty = true;
  }
}

void Terminal::presented() {
  Impl& m = *impl_;
  if (!m.is_open) {
    return;
  }
  m.ensureFits();
  if (m.dirty) {
    m.draw();
  }
}

void Terminal::ringBell() {
  if (impl_->is_open) {
    beep();
  }
}

void Terminal::beforeKeyWait() {
  impl_->ensureFits();
}

void Terminal::emergencyRestore() noexcept {
  impl_->session.emergencyRestore();
}

}  // namespace vellora::terminal
