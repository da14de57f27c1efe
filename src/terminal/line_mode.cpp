#include "terminal/line_mode.h"

#include <unistd.h>

#include <atomic>
#include <optional>

#include "core/run_error.h"
#include "posix/wake_pipe.h"
#include "posix/write_all.h"
#include "terminal/key_source.h"
#include "terminal/terminal_session.h"
#include "text/utf8.h"

namespace vellora::terminal {
namespace {

constexpr std::string_view kTakeBack = "\b \b";

}  // namespace

std::string echoChange(std::string_view shown, std::string_view answer) {
  std::size_t common = 0;
  while (common < shown.size() && common < answer.size() && shown[common] == answer[common]) {
    ++common;
  }
  // Back to the start of a character, so that a changed character is taken back whole.
  while (common > 0 && common < shown.size() && utf8::isContinuation(shown[common])) {
    --common;
  }
  while (common > 0 && common < answer.size() && utf8::isContinuation(answer[common])) {
    --common;
  }
  std::string out;
  for (std::size_t n = utf8::count(shown.substr(common)); n > 0; --n) {
    out += kTakeBack;
  }
  out += answer.substr(common);
  return out;
}

struct LineMode::Impl {
  Impl(int in_fd, int out_fd) : out(out_fd) {
    if (in_fd >= 0) {
      session.emplace(in_fd, in_fd, wake, TerminalSession::Use::keysOnly);
      keys.emplace(*session, wake, stop_signal, [] {});
    }
  }
  void write(std::string_view bytes) const { writeAll(out, bytes); }
  // Ends the line that a question or a pause left open.
  void endOpenLine() {
    if (line_open.exchange(false)) {
      write("\n");
    }
  }

  int out;
  WakePipe wake;
  std::atomic<int> stop_signal{0};
  std::optional<TerminalSession> session;
  std::optional<CursesKeySource> keys;
  bool is_open = false;
  // A question or a pause's text stands on the last line, not yet ended (read by emergencyRestore).
  std::atomic<bool> line_open{false};
  // The answer as echoed so far.
  std::string echoed;
};

LineMode::LineMode(const FrontEndSettings&)
    : LineMode(::isatty(STDIN_FILENO) != 0 ? STDIN_FILENO : -1, STDOUT_FILENO) {}

LineMode::LineMode(int in_fd, int out_fd) : impl_(std::make_unique<Impl>(in_fd, out_fd)) {}

LineMode::~LineMode() {
  close();
}

void LineMode::open(std::source_location where) {
  Impl& m = *impl_;
  if (m.is_open) {
    return;
  }
  if (m.session) {
    m.session->open(where);
    try {
      m.keys->open();
    } catch (...) {
      m.session->close();
      throw;
    }
  }
  m.is_open = true;
}

void LineMode::present(const TextScreen&) {}

void LineMode::bell() {
  if (impl_->is_open) {
    impl_->write("\a");
  }
}

Key LineMode::waitKey() {
  Impl& m = *impl_;
  if (!m.is_open || !m.keys) {
    throw RunError(ErrorCode::illegalFunctionCall);
  }
  for (;;) {
    m.keys->throwIfStopped();
    if (const std::optional<Key> key = m.keys->take()) {
      return *key;
    }
    if (m.keys->fill(true)) {
      return *m.keys->take();
    }
  }
}

bool LineMode::keyWaiting() {
  Impl& m = *impl_;
  return m.is_open && m.keys && (m.keys->ready() || m.keys->fill(false));
}

void LineMode::discardTypeahead() {
  Impl& m = *impl_;
  if (m.is_open && m.keys) {
    m.keys->discard();
  }
}

bool LineMode::isOpen() const {
  return impl_->is_open;
}

void LineMode::close() {
  Impl& m = *impl_;
  m.endOpenLine();
  if (m.session) {
    m.session->close();
    m.keys->close();
  }
  m.is_open = false;
}

void LineMode::emergencyRestore() noexcept {
  Impl& m = *impl_;
  if (m.line_open.exchange(false)) {
    [[maybe_unused]] const ssize_t n = ::write(m.out, "\n", 1);
  }
  if (m.session) {
    m.session->emergencyRestore();
  }
}

void LineMode::requestStop(int signal_number) {
  impl_->stop_signal.store(signal_number);
  impl_->wake.wake();
}

void LineMode::line(std::string_view text) {
  impl_->endOpenLine();
  impl_->write(std::string(text) + "\n");
}

void LineMode::waitBegins(Wait wait, std::string_view prompt) {
  Impl& m = *impl_;
  m.endOpenLine();
  std::string text(prompt);
  // The answer is typed after the question's "? ", as on the screen.
  if (wait == Wait::answer && !text.empty()) {
    text += ' ';
  }
  m.write(text);
  m.echoed.clear();
  m.line_open = true;
}

void LineMode::answerEdited(std::string_view answer) {
  Impl& m = *impl_;
  m.write(echoChange(m.echoed, answer));
  m.echoed = answer;
}

void LineMode::waitEnds(std::string_view) {
  impl_->endOpenLine();
  impl_->echoed.clear();
}

}  // namespace vellora::terminal
