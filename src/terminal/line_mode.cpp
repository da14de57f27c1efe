#include "terminal/line_mode.h"

#include <unistd.h>

#include <atomic>
#include <optional>

#include "core/run_error.h"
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
  Impl(int in_fd, int out_fd, const WakePipe& wake, const std::atomic<int>& stop_signal) : out(out_fd) {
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

LineMode::LineMode(int in_fd, int out_fd)
    : impl_(std::make_unique<Impl>(in_fd, out_fd, wake(), stopSignal())) {}

LineMode::~LineMode() {
  close();
}

void LineMode::openDisplay(std::source_location where) {
  Impl& m = *impl_;
  if (!m.is_open && m.session) {
    openTerminal(*m.session, *m.keys, where);
  }
  m.is_open = true;
}

bool LineMode::isOpen() const {
  return impl_->is_open;
}

void LineMode::close() {
  Impl& m = *impl_;
  m.endOpenLine();
  if (m.session) {
    closeTerminal(*m.session, *m.keys);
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
  // Set even for an empty prompt, so the wait's end still writes a newline.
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

void LineMode::bellRings() {
  if (impl_->is_open) {
    impl_->write("\a");
  }
}

}  // namespace vellora::terminal
