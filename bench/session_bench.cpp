// Measures the real program in a pseudo-terminal of 80 x 30: output bytes per round and per changed
// cell, CPU and memory over a scripted game from redirected standard input, CPU while it waits at a
// question, key-to-echo latency and the time to the title screen. The terminal's side is libvterm,
// so "changed cells" are what a user would see change.
//
//   vellora_bench_session --program PATH [--floor PATH] [--rounds N] [--json FILE] [--commit SHA]
//                         [--sound-server yes|no] [--transcript FILE]
//   vellora_bench_session --program PATH [--floor PATH] --echo-only   (the key-to-echo figures alone)
// (--floor: the minimal ncurses echo program, whose key-to-echo latency is the floor the game's is
// compared with; --transcript: every byte the program wrote during the one-byte-per-update game)
//   vellora_bench_session --program PATH --soak --rounds N [--show]   (--show: the last screen)
//
// A benchmark reports; it fails only when it cannot measure at all (or, with --soak, when the
// memory grew), never because a goal is missed.
#include <dirent.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "harness/pty_session.h"

namespace {

namespace harness = vellora::harness;
using harness::ExitStatus;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRows = 30;
constexpr int kColumns = 80;
constexpr std::string_view kTitleText = "VELLORA III for DOS";

double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}
double millis(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// What the answers stream is made of. Every question reads a line up to a carriage return, every
// pause takes one byte, and nothing tells the two apart from the outside, so each answer is one
// digit, then six Ctrl-N (End, which changes nothing after the digit or on an empty line), then the
// carriage return:
//  - a question that starts reading at a unit reads its digit;
//  - the pauses that end a round (one to four of them) eat the digit and some Ctrl-N, and the next
//    question, always "BET", reads the rest: an empty line, a bet of 0. The credits never change,
//    so the game runs for as many rounds as wanted.
// The digits cycle through 2,1,2,2,1,1,1,1,1: a 2 stands (or, at an ace, shows one more card) and
// a 1 hits (or counts an ace as 1). A pass with five cards re-asks its aces after an answer other
// than 1 or 11, and restarts after the 2 it read; five 1s after a 2 let any number of aces through.
class AnswerStream {
 public:
  std::string next(std::size_t at_least) {
    static constexpr std::string_view kDigits = "212211111";
    constexpr char kEnd = 14;  // Ctrl-N
    std::string out;
    while (out.size() < at_least) {
      out += kDigits[unit_ % kDigits.size()];
      out.append(6, kEnd);
      out += '\r';
      ++unit_;
    }
    return out;
  }

 private:
  std::size_t unit_ = 0;
};

enum class Input { keyboard, redirected };
// Sound off (SDL's dummy driver); the sound device through whatever server is running; the sound
// device with no PulseAudio server to reach (SDL then tries its other drivers and falls back to the
// silent path).
enum class Sound { off, device, deviceWithoutServer };

const char* soundName(Sound sound) {
  switch (sound) {
    case Sound::off:
      return "sound off";
    case Sound::device:
      return "sound device, server";
    case Sound::deviceWithoutServer:
      return "sound device, no server";
  }
  return "";
}

struct Launch {
  std::string program;
  Input input = Input::redirected;
  Sound sound = Sound::off;
};

// One cell as the user sees it: the character and its colours and attributes.
struct SeenCell {
  std::uint32_t ch = 0;
  std::uint32_t fg = 0;
  std::uint32_t bg = 0;
  std::uint32_t attrs = 0;
  friend bool operator==(const SeenCell&, const SeenCell&) = default;
};
using Snapshot = std::array<SeenCell, kRows * kColumns>;

// CPU time of each thread of a process so far, in nanoseconds (the scheduler's own account), by
// thread id.
std::map<long, std::uint64_t> threadCpuNanos(pid_t pid) {
  std::map<long, std::uint64_t> threads;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* tasks = opendir(dir.c_str());
  if (tasks == nullptr) {
    return threads;
  }
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') {
      continue;
    }
    std::ifstream stat(dir + "/" + entry->d_name + "/schedstat");
    std::uint64_t on_cpu = 0;
    if (stat >> on_cpu) {
      threads[std::strtol(entry->d_name, nullptr, 10)] = on_cpu;
    }
  }
  closedir(tasks);
  return threads;
}

// The CPU time of every thread of a process so far, in nanoseconds.
std::optional<std::uint64_t> cpuNanos(pid_t pid) {
  const std::map<long, std::uint64_t> threads = threadCpuNanos(pid);
  if (threads.empty()) {
    return std::nullopt;
  }
  std::uint64_t total = 0;
  for (const auto& [tid, on_cpu] : threads) {
    total += on_cpu;
  }
  return total;
}

// The CPU a process uses over a stretch of time, including threads that end within it (the
// program closes its sound stream when the tones rest, and SDL's audio thread ends with it): each
// thread's time is sampled as the stretch goes on, and a thread that is gone keeps its last sample.
class CpuOverTime {
 public:
  explicit CpuOverTime(pid_t pid) : pid_(pid), at_start_(threadCpuNanos(pid)), last_(at_start_) {}
  void sample() {
    for (const auto& [tid, on_cpu] : threadCpuNanos(pid_)) {
      last_[tid] = on_cpu;
    }
  }
  std::uint64_t usedNanos() const {
    std::uint64_t used = 0;
    for (const auto& [tid, on_cpu] : last_) {
      const auto start = at_start_.find(tid);
      used += on_cpu - (start == at_start_.end() ? 0 : start->second);
    }
    return used;
  }

 private:
  pid_t pid_;
  std::map<long, std::uint64_t> at_start_;
  std::map<long, std::uint64_t> last_;
};

// A field of /proc/PID/status in kB (VmRSS, VmHWM).
std::optional<long> statusKb(pid_t pid, std::string_view field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(std::string(field) + ":", 0) == 0) {
      return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
  }
  return std::nullopt;
}

// The program in a pseudo-terminal, its output fed into libvterm (the tests' harness), with the
// benchmark's own accounting of what it wrote and the input it is fed.
class Session {
 public:
  explicit Session(const Launch& launch) : session_(harnessLaunch(launch)) {
    session_.onOutput([this](std::string_view chunk) { takeOutput(chunk); });
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  std::string dump() const { return session_.screenDump(); }
  pid_t pid() const { return session_.pid(); }
  // What the program wrote to standard error so far.
  long stderrBytes() const { return static_cast<long>(session_.stderrText().size()); }
  Clock::time_point started() const { return session_.started(); }
  std::uint64_t bytes() const { return bytes_; }
  std::uint64_t changedCells() const { return changed_cells_; }
  std::uint64_t chunks() const { return chunks_; }
  // Rows that began to read "CREDITS" since the start: one per round (and per refused bet, which
  // the answers stream never makes).
  int creditsLines() const { return credits_lines_; }

  // Compares the whole screen after every chunk of output, counting changed cells and new "CREDITS"
  // rows. Off by default: it costs far more than the rest of the reading, and would show in the
  // latencies.
  void countChanges() {
    counting_ = true;
    previous_ = snapshot();
  }

  // Keeps every byte of output in `transcript`.
  void record(std::string* transcript) { transcript_ = transcript; }

  // Keeps the redirected input topped up with `stream` while the program reads it.
  void feed(AnswerStream* stream) { stream_ = stream; }
  // Feeds `stream` one byte at a time, each once the terminal has been quiet for `quiet`: every
  // update the program makes then arrives on its own, so the cells it changed can be counted
  // update by update.
  void pace(AnswerStream* stream, std::chrono::milliseconds quiet) {
    stream_ = stream;
    quiet_ = quiet;
  }

  void type(std::string_view bytes) { session_.sendKeys(bytes); }

  // Reads output until `done` holds after a chunk or `timeout` passes. False on timeout or exit.
  bool pumpUntil(const std::function<bool()>& done, Clock::duration timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!done()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() < 0 || session_.ended()) {
        return done();
      }
      if (stream_ == nullptr) {
        session_.pump(left);
      } else if (quiet_.count() > 0) {
        if (!session_.pump(std::min(left, quiet_)) && !session_.ended()) {
          if (pending_.empty()) {
            pending_ = stream_->next(4096);
          }
          session_.queueInput(std::string_view(pending_).substr(0, 1));
          pending_.erase(0, 1);
        }
      } else {
        if (session_.inputQueued() < 4096) {
          session_.queueInput(stream_->next(16384));
        }
        session_.pump(left);
      }
    }
    return true;
  }

  // Reads output for `length`, whatever comes.
  void pumpFor(Clock::duration length) {
    pumpUntil([] { return false; }, length);
  }

  std::string rowText(int row) const {
    std::string text;
    for (int column = 1; column <= kColumns; ++column) {
      const std::uint32_t ch = charAt(row, column);
      text += ch >= 32 && ch < 127 ? static_cast<char>(ch) : (ch == 0 ? ' ' : '?');
    }
    return text;
  }
  std::uint32_t charAt(int row, int column) const { return session_.cellAt(row, column).ch; }
  bool anyRowContains(std::string_view text) const {
    for (int row = 1; row <= kRows; ++row) {
      if (rowText(row).find(text) != std::string::npos) {
        return true;
      }
    }
    return false;
  }
  // The last row with anything on it: where the game's latest question stands. (The terminal's own
  // cursor need not be there: the game draws its cursor as a cell.)
  int lastUsedRow() const { return session_.lastUsedRow(); }
  std::string trimmedRow(int row) const { return session_.rowText(row); }
  // The last row written ends with `prompt` (trailing spaces aside).
  bool atPrompt(std::string_view prompt) const { return session_.atPrompt(prompt); }

  // Asks the program to stop (SIGTERM) and waits for it, reading its last output meanwhile.
  ExitStatus stop() {
    if (!session_.ended()) {
      session_.sendSignal(SIGTERM);
    }
    return waitEnd(5s);
  }

  ExitStatus waitEnd(std::chrono::milliseconds timeout) {
    ExitStatus ended = session_.waitExit(timeout);
    if (!ended.exited) {
      session_.sendSignal(SIGKILL);
      ended = session_.waitExit(5s);
    }
    if (!ended.exited) {
      throw std::runtime_error("the program did not end");
    }
    return ended;
  }

 private:
  static harness::Launch harnessLaunch(const Launch& launch) {
    harness::Launch out;
    out.argv = {launch.program};
    out.rows = kRows;
    out.cols = kColumns;
    out.inherit_env = true;
    out.piped_stdin = launch.input == Input::redirected;
    // Standard error would land on the terminal among the screen's cells; keep it apart and count it.
    out.capture_stderr = true;
    out.keep_output = false;
    switch (launch.sound) {
      case Sound::off:
        out.extra_env = {"SDL_AUDIODRIVER=dummy"};
        break;
      case Sound::device:
        out.unset_env = {"SDL_AUDIODRIVER"};
        break;
      case Sound::deviceWithoutServer:
        out.unset_env = {"SDL_AUDIODRIVER"};
        out.extra_env = {"PULSE_SERVER=unix:/nonexistent/vellora-bench"};
        break;
    }
    return out;
  }

  static std::size_t index(int row, int column) {
    return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
  }

  Snapshot snapshot() const {
    Snapshot out{};
    for (int row = 1; row <= kRows; ++row) {
      for (int column = 1; column <= kColumns; ++column) {
        const harness::Cell cell = session_.cellAt(row, column);
        SeenCell& seen = out[index(row, column)];
        seen.ch = cell.ch;
        seen.fg = static_cast<std::uint32_t>(cell.fg);
        seen.bg = static_cast<std::uint32_t>(cell.bg);
        seen.attrs = (cell.bold ? 1u : 0u) | (cell.underline ? 2u : 0u) | (cell.italic ? 8u : 0u) |
                     (cell.blink ? 16u : 0u) | (cell.reverse ? 32u : 0u);
        // A blank shows only its background: its foreground colour and boldness are invisible.
        if ((seen.ch == 0 || seen.ch == ' ') && !cell.reverse && !cell.underline) {
          seen.ch = ' ';
          seen.fg = 0;
          seen.attrs = 0;
        }
      }
    }
    return out;
  }

  void takeOutput(std::string_view chunk) {
    bytes_ += chunk.size();
    if (transcript_ != nullptr) {
      transcript_->append(chunk);
    }
    ++chunks_;
    if (!counting_) {
      return;
    }
    const Snapshot now = snapshot();
    for (int row = 1; row <= kRows; ++row) {
      bool was_credits = true;
      bool is_credits = true;
      for (int column = 1; column <= kColumns; ++column) {
        const std::size_t at = index(row, column);
        if (!(now[at] == previous_[at])) {
          ++changed_cells_;
        }
        if (column <= 7) {
          const std::uint32_t wanted = static_cast<std::uint8_t>("CREDITS"[column - 1]);
          was_credits = was_credits && previous_[at].ch == wanted;
          is_credits = is_credits && now[at].ch == wanted;
        }
      }
      if (is_credits && !was_credits) {
        ++credits_lines_;
      }
    }
    previous_ = now;
  }

  harness::PtySession session_;
  Snapshot previous_{};
  AnswerStream* stream_ = nullptr;
  std::chrono::milliseconds quiet_{0};
  std::string pending_;
  std::uint64_t bytes_ = 0;
  std::uint64_t changed_cells_ = 0;
  std::uint64_t chunks_ = 0;
  int credits_lines_ = 0;
  bool counting_ = false;
  std::string* transcript_ = nullptr;
};

double cpuSeconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

// ---------------------------------------------------------------------------------------------
// The scripted game from redirected standard input.

struct GameRun {
  int rounds = 0;
  std::uint64_t bytes = 0;
  std::uint64_t changed_cells = 0;
  std::uint64_t chunks = 0;
  double wall_s = 0;
  double cpu_s = 0;        // the rounds alone, from the scheduler's account
  double cpu_total_s = 0;  // the whole process, start and end included
  long peak_rss_kb = 0;
  long rss_after_100_kb = 0;  // soak: VmRSS and VmHWM after round 100, and at the end
  long hwm_after_100_kb = 0;
  long rss_end_kb = 0;
  long hwm_end_kb = 0;
  long stderr_bytes = 0;
  std::string last_screen;  // the screen when the last round ended
};

enum class Feed { flat_out, paced };

// `flat_out`: the whole input is there to read, as from a file: CPU, wall time and memory.
// `paced`: one byte after each update: the bytes and cells of every update.
GameRun playRounds(const std::string& program, Sound sound, int rounds, Feed feed = Feed::flat_out,
                   std::string* transcript = nullptr) {
  AnswerStream answers;
  Session session(Launch{program, Input::redirected, sound});
  session.countChanges();
  session.record(transcript);
  if (feed == Feed::paced) {
    session.pace(&answers, 2ms);
  } else {
    session.feed(&answers);
  }
  GameRun run;
  const auto per_round_limit = 10s;
  if (!session.pumpUntil([&] { return session.creditsLines() >= 1; }, 20s)) {
    throw std::runtime_error("the first round never began (no \"CREDITS\" line)");
  }
  // The opening jingle sounds for about a second, and the first beep waits for it to end. Rounds
  // played meanwhile are a warm-up: the measured rounds start with the first one after it.
  const Clock::time_point jingle_over = Clock::now() + 1200ms;
  if (!session.pumpUntil([&] { return Clock::now() >= jingle_over && session.creditsLines() > 1; }, 20s)) {
    throw std::runtime_error("no round after the opening jingle");
  }
  const int warm_up = session.creditsLines() - 1;
  const Clock::time_point first = Clock::now();
  const std::uint64_t bytes_at_first = session.bytes();
  const std::uint64_t cells_at_first = session.changedCells();
  const std::uint64_t chunks_at_first = session.chunks();
  const std::uint64_t cpu_at_first = cpuNanos(session.pid()).value_or(0);
  int seen = warm_up + 1;
  while (seen <= warm_up + rounds) {
    if (!session.pumpUntil([&] { return session.creditsLines() > seen; }, per_round_limit)) {
      throw std::runtime_error("round " + std::to_string(seen) + " did not end; the screen:\n" +
                               session.dump());
    }
    seen = session.creditsLines();
    if (seen == warm_up + 101) {
      run.rss_after_100_kb = statusKb(session.pid(), "VmRSS").value_or(0);
      run.hwm_after_100_kb = statusKb(session.pid(), "VmHWM").value_or(0);
    }
  }
  run.rounds = seen - 1 - warm_up;
  run.wall_s = seconds(Clock::now() - first);
  run.cpu_s = static_cast<double>(cpuNanos(session.pid()).value_or(0) - cpu_at_first) / 1e9;
  run.bytes = session.bytes() - bytes_at_first;
  run.changed_cells = session.changedCells() - cells_at_first;
  run.chunks = session.chunks() - chunks_at_first;
  for (int row = 1; row <= kRows; ++row) {
    run.last_screen += session.rowText(row) + "\n";
  }
  run.rss_end_kb = statusKb(session.pid(), "VmRSS").value_or(0);
  run.hwm_end_kb = statusKb(session.pid(), "VmHWM").value_or(0);
  run.stderr_bytes = session.stderrBytes();
  const ExitStatus ended = session.stop();
  run.cpu_total_s = cpuSeconds(ended.usage);
  run.peak_rss_kb = ended.usage.ru_maxrss;
  return run;
}

// ---------------------------------------------------------------------------------------------
// The program at its questions, from the keyboard.

// Starts a keyboard session and brings it to the first "BET" question.
void toFirstBet(Session& session) {
  if (!session.pumpUntil([&] { return session.atPrompt("Press any key to continue . . ."); }, 10s)) {
    throw std::runtime_error("no pause after the title screen; the screen:\n" + session.dump());
  }
  session.type(" ");
  if (!session.pumpUntil([&] { return session.atPrompt("BET? "); }, 10s)) {
    throw std::runtime_error("no \"BET\" question; the screen:\n" + session.dump());
  }
}

struct WaitRun {
  double cpu_ms_per_s = 0;
};

WaitRun idleAtQuestion(const std::string& program, Sound sound) {
  Session session(Launch{program, Input::keyboard, sound});
  toFirstBet(session);
  // The opening jingle sounds for about a second after the title; wait for it to end.
  session.pumpFor(1500ms);
  CpuOverTime cpu(session.pid());
  const Clock::time_point from = Clock::now();
  for (int i = 0; i < 50; ++i) {
    session.pumpFor(100ms);
    cpu.sample();
  }
  const double waited_s = seconds(Clock::now() - from);
  session.stop();
  return WaitRun{static_cast<double>(cpu.usedNanos()) / 1e6 / waited_s};
}

struct EchoFigures {
  double median_ms = 0;
  double p99_ms = 0;
  double max_ms = 0;
};

EchoFigures echoFigures(const std::vector<double>& samples) {
  return EchoFigures{percentile(samples, 0.5), percentile(samples, 0.99), percentile(samples, 1.0)};
}

struct LatencyRun {
  int keys = 0;
  EchoFigures game;
  EchoFigures floor;  // the minimal ncurses echo program (all zero without one)
  double esc_median_ms = 0;
  double esc_max_ms = 0;
  int escs = 0;
};

// A program waiting at its "BET? " question, and the cell where the answer's first character goes.
struct EchoSession {
  explicit EchoSession(const std::string& program) : session(Launch{program, Input::keyboard, Sound::off}) {}

  void findAnswerCell() {
    row = session.lastUsedRow();
    column = static_cast<int>(session.trimmedRow(row).size()) + 2;
  }
  bool answerBlank() const {
    const std::uint32_t ch = session.charAt(row, column);
    return ch == 0 || ch == ' ';
  }
  // Types a digit or a Backspace and waits for the echo; the time from the write to the echo seen.
  double echo(bool digit) {
    const Clock::time_point sent = Clock::now();
    session.type(digit ? "7" : "\x7f");
    const bool echoed = digit ? session.pumpUntil([&] { return session.charAt(row, column) == '7'; }, 2s)
                              : session.pumpUntil([&] { return answerBlank(); }, 2s);
    if (!echoed) {
      throw std::runtime_error("no echo of a typed key");
    }
    return millis(Clock::now() - sent);
  }

  Session session;
  int row = 1;
  int column = 1;
};

// Keeps the calling process, and the processes it starts, on the CPU it runs on now, until the end
// of the scope. A wake-up that crosses CPUs costs more than an echo itself and depends on how deeply
// the other CPU sleeps, which would drown the difference between two programs in noise.
class OneCpu {
 public:
  OneCpu() {
    if (sched_getaffinity(0, sizeof before_, &before_) != 0) {
      return;
    }
    const int cpu = sched_getcpu();
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    pinned_ = cpu >= 0 && sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~OneCpu() {
    if (pinned_) {
      sched_setaffinity(0, sizeof before_, &before_);
    }
  }
  OneCpu(const OneCpu&) = delete;
  OneCpu& operator=(const OneCpu&) = delete;

 private:
  cpu_set_t before_{};
  bool pinned_ = false;
};

// Key to echo in the game and, when `floor_program` is given, in the minimal ncurses echo program:
// both open at once, on the benchmark's CPU, and typed at in turn, key by key, so that a change in
// the machine's load weighs on both alike.
LatencyRun keyLatency(const std::string& program, const std::string& floor_program, int keys) {
  const OneCpu one_cpu;
  EchoSession game(program);
  toFirstBet(game.session);
  // The opening jingle sounds for about a second after the title; wait for it to end.
  game.session.pumpFor(1500ms);
  game.findAnswerCell();
  std::optional<EchoSession> floor;
  if (!floor_program.empty()) {
    floor.emplace(floor_program);
    if (!floor->session.pumpUntil([&] { return floor->session.atPrompt("BET? "); }, 10s)) {
      throw std::runtime_error("the echo floor program did not start");
    }
    floor->findAnswerCell();
  }
  std::vector<double> game_samples;
  std::vector<double> floor_samples;
  for (int k = 0; k < keys; ++k) {
    game_samples.push_back(game.echo(k % 2 == 0));
    if (floor) {
      floor_samples.push_back(floor->echo(k % 2 == 0));
    }
  }
  LatencyRun run;
  run.keys = keys;
  run.game = echoFigures(game_samples);
  if (floor) {
    run.floor = echoFigures(floor_samples);
    floor->session.stop();
  }

  // A lone Esc erases the line; the terminal can tell it from the start of a key's sequence only by
  // the time that passes after it.
  Session& session = game.session;
  std::vector<double> escs;
  for (int i = 0; i < 20; ++i) {
    session.type("5");
    if (!session.pumpUntil([&] { return session.charAt(game.row, game.column) == '5'; }, 2s)) {
      throw std::runtime_error("no echo of a typed key");
    }
    session.pumpFor(20ms);
    const Clock::time_point sent = Clock::now();
    session.type("\x1b");
    if (!session.pumpUntil([&] { return game.answerBlank(); }, 3s)) {
      throw std::runtime_error("Esc did not erase the line");
    }
    escs.push_back(millis(Clock::now() - sent));
    session.pumpFor(20ms);
  }
  run.escs = static_cast<int>(escs.size());
  run.esc_median_ms = percentile(escs, 0.5);
  run.esc_max_ms = percentile(escs, 1.0);
  session.stop();
  return run;
}

struct StartRun {
  double median_ms = 0;
  double min_ms = 0;
  double max_ms = 0;
  int runs = 0;
};

StartRun startToTitle(const std::string& program, Sound sound, int runs) {
  std::vector<double> samples;
  for (int i = 0; i < runs; ++i) {
    Session session(Launch{program, Input::keyboard, sound});
    if (!session.pumpUntil([&] { return session.anyRowContains(kTitleText); }, 10s)) {
      throw std::runtime_error("the title screen did not appear");
    }
    samples.push_back(millis(Clock::now() - session.started()));
    session.stop();
  }
  return StartRun{percentile(samples, 0.5), percentile(samples, 0.0), percentile(samples, 1.0), runs};
}

// ---------------------------------------------------------------------------------------------
// Reporting.

std::string goal(bool met) {
  return met ? "met" : "missed";
}

std::string fixed(double value, int digits) {
  std::array<char, 64> text{};
  std::snprintf(text.data(), text.size(), "%.*f", digits, value);
  return text.data();
}

struct Row {
  std::string what;
  std::string value;
  std::string target;
  std::string verdict;
};

void printTable(const std::vector<Row>& rows) {
  std::size_t widths[3] = {6, 5, 4};
  for (const Row& row : rows) {
    widths[0] = std::max(widths[0], row.what.size());
    widths[1] = std::max(widths[1], row.value.size());
    widths[2] = std::max(widths[2], row.target.size());
  }
  const auto line = [&](const std::string& a, const std::string& b, const std::string& c,
                        const std::string& d) {
    std::printf("%-*s  %*s  %-*s  %s\n", static_cast<int>(widths[0]), a.c_str(), static_cast<int>(widths[1]),
                b.c_str(), static_cast<int>(widths[2]), c.c_str(), d.c_str());
  };
  line("figure", "value", "goal", "");
  line(std::string(widths[0], '-'), std::string(widths[1], '-'), std::string(widths[2], '-'), "------");
  for (const Row& row : rows) {
    line(row.what, row.value, row.target, row.verdict);
  }
}

struct Options {
  std::string program;
  std::string floor;
  std::string json;
  std::string transcript;
  std::string commit = "unknown";
  std::string sound_server = "unknown";
  int rounds = 200;
  bool soak = false;
  bool show = false;
  bool echo_only = false;
};

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        throw std::runtime_error(std::string("missing value after ") + argv[i]);
      }
      return argv[++i];
    };
    if (arg == "--program") {
      options.program = value();
    } else if (arg == "--floor") {
      options.floor = value();
    } else if (arg == "--json") {
      options.json = value();
    } else if (arg == "--commit") {
      options.commit = value();
    } else if (arg == "--sound-server") {
      options.sound_server = value();
    } else if (arg == "--rounds") {
      options.rounds = std::stoi(value());
    } else if (arg == "--transcript") {
      options.transcript = value();
    } else if (arg == "--show") {
      options.show = true;
    } else if (arg == "--echo-only") {
      options.echo_only = true;
    } else if (arg == "--soak") {
      options.soak = true;
    } else {
      throw std::runtime_error("unknown argument " + std::string(arg));
    }
  }
  if (options.program.empty() || options.rounds < 1) {
    throw std::runtime_error(
        "usage: vellora_bench_session --program PATH [--floor PATH] [--rounds N] [--soak [--show]] [--json "
        "FILE] [--commit "
        "SHA] "
        "[--sound-server yes|no]");
  }
  return options;
}

int soak(const Options& options) {
  const Clock::time_point from = Clock::now();
  const GameRun run = playRounds(options.program, Sound::off, options.rounds);
  const double took_s = seconds(Clock::now() - from);
  if (options.show) {
    std::printf("%s", run.last_screen.c_str());
  }
  // "Does not grow": the resident set at the end is no larger than the peak reached by round 100.
  // A few pages of slack allow for the allocator's own bookkeeping.
  constexpr long kSlackKb = 64;
  const bool steady = options.rounds < 100 || run.hwm_end_kb <= run.hwm_after_100_kb + kSlackKb;
  std::printf("soak: %d rounds in %.1f s (%.2f ms a round, %.3f ms CPU a round)\n", run.rounds, took_s,
              1000.0 * run.wall_s / run.rounds, 1000.0 * run.cpu_s / run.rounds);
  std::printf("soak: RSS after round 100 %ld kB (peak %ld kB); at the end %ld kB (peak %ld kB): %s\n",
              run.rss_after_100_kb, run.hwm_after_100_kb, run.rss_end_kb, run.hwm_end_kb,
              steady ? "no growth" : "GREW");
  return steady ? 0 : 1;
}

// The table on standard output and the same figures as JSON.
class Report {
 public:
  void section(const std::string& name) {
    closeSection();
    json_ << (first_section_ ? "" : ",\n") << "  \"" << name << "\": {";
    first_section_ = false;
    first_field_ = true;
  }
  // A figure with a goal (`verdict` empty when there is none).
  void figure(const std::string& what, const std::string& key, double value, int digits,
              const std::string& target = "", std::optional<bool> met = std::nullopt) {
    rows_.push_back(Row{what, fixed(value, digits), target, met ? goal(*met) : ""});
    field(key, fixed(value, digits + 1));
  }
  void field(const std::string& key, const std::string& json_value) {
    json_ << (first_field_ ? "\n" : ",\n") << "    \"" << key << "\": " << json_value;
    first_field_ = false;
  }
  std::string json(const Options& options) {
    closeSection();
    return "{\n  \"commit\": \"" + options.commit + "\",\n  \"sound_server\": \"" + options.sound_server +
           "\",\n" + json_.str() + "\n}\n";
  }
  const std::vector<Row>& rows() const { return rows_; }

 private:
  void closeSection() {
    if (!first_section_) {
      json_ << "\n  }";
    }
  }
  std::vector<Row> rows_;
  std::ostringstream json_;
  bool first_section_ = true;
  bool first_field_ = true;
};

std::string key(Sound sound) {
  switch (sound) {
    case Sound::off:
      return "sound_off";
    case Sound::device:
      return "sound_server";
    case Sound::deviceWithoutServer:
      return "sound_no_server";
  }
  return "";
}

// Key to echo, and with --floor the same for the minimal ncurses echo program and the ratio.
void reportKeyToEcho(Report& report, const Options& options) {
  std::fprintf(stderr, "key-to-echo latency%s ...\n", options.floor.empty() ? "" : ", and the echo floor");
  const LatencyRun latency = keyLatency(options.program, options.floor, 1000);
  report.section("key_to_echo");
  report.field("keys", std::to_string(latency.keys));
  report.figure("key to echo, median (ms)", "median_ms", latency.game.median_ms, 3);
  report.figure("key to echo, p99 (ms)", "p99_ms", latency.game.p99_ms, 3, "<= 0.5",
                latency.game.p99_ms <= 0.5);
  report.figure("key to echo, max (ms)", "max_ms", latency.game.max_ms, 3);
  if (!options.floor.empty()) {
    report.figure("echo floor (ncurses addch), median (ms)", "floor_median_ms", latency.floor.median_ms, 3);
    report.figure("echo floor (ncurses addch), p99 (ms)", "floor_p99_ms", latency.floor.p99_ms, 3);
    report.figure("echo floor (ncurses addch), max (ms)", "floor_max_ms", latency.floor.max_ms, 3);
    const double ratio = latency.game.median_ms / std::max(latency.floor.median_ms, 1e-9);
    report.figure("key to echo, median / floor median", "median_to_floor", ratio, 3, "<= 1.2", ratio <= 1.2);
    const double p99_ratio = latency.game.p99_ms / std::max(latency.floor.p99_ms, 1e-9);
    report.figure("key to echo, p99 / floor p99", "p99_to_floor", p99_ratio, 3);
  }
  report.field("esc_count", std::to_string(latency.escs));
  report.figure("lone Esc to its effect, median (ms)", "esc_median_ms", latency.esc_median_ms, 1, "<= 30",
                latency.esc_median_ms <= 30);
  report.figure("lone Esc to its effect, max (ms)", "esc_max_ms", latency.esc_max_ms, 1);
}

int bench(const Options& options) {
  // The sound device is measured with a server only when one is running (bench.sh starts a private
  // one when it can), and always without one.
  std::vector<Sound> devices;
  if (options.sound_server == "yes") {
    devices.push_back(Sound::device);
  }
  devices.push_back(Sound::deviceWithoutServer);
  Report report;

  std::fprintf(stderr, "%d rounds from redirected input, sound off, one byte per update ...\n",
               options.rounds);
  std::string transcript;
  const GameRun paced = playRounds(options.program, Sound::off, options.rounds, Feed::paced,
                                   options.transcript.empty() ? nullptr : &transcript);
  if (!options.transcript.empty()) {
    std::ofstream(options.transcript, std::ios::binary) << transcript;
  }
  std::fprintf(stderr, "%d rounds from redirected input, sound off ...\n", options.rounds);
  const GameRun game = playRounds(options.program, Sound::off, options.rounds);
  const double rounds = game.rounds;
  const double bytes_per_cell =
      static_cast<double>(paced.bytes) / static_cast<double>(std::max<std::uint64_t>(1, paced.changed_cells));
  report.section("session");
  report.field("rounds", std::to_string(game.rounds));
  report.field("bytes", std::to_string(paced.bytes));
  report.field("changed_cells", std::to_string(paced.changed_cells));
  report.field("output_chunks", std::to_string(paced.chunks));
  report.figure("bytes written per round", "bytes_per_round", static_cast<double>(paced.bytes) / paced.rounds,
                0);
  report.figure("bytes per round, input all there", "bytes_per_round_flat_out",
                static_cast<double>(game.bytes) / rounds, 0);
  report.figure("changed cells per round", "changed_cells_per_round",
                static_cast<double>(paced.changed_cells) / paced.rounds, 0);
  report.figure("bytes per changed cell", "bytes_per_changed_cell", bytes_per_cell, 3, "<= 1.3",
                bytes_per_cell <= 1.3);
  report.figure("CPU per round (ms)", "cpu_ms_per_round", 1000.0 * game.cpu_s / rounds, 3);
  report.figure("wall time per round (ms)", "wall_ms_per_round", 1000.0 * game.wall_s / rounds, 3);
  report.figure("wall time of the rounds (s)", "wall_s", game.wall_s, 3);
  report.figure("CPU of the whole process (s)", "cpu_total_s", game.cpu_total_s, 3);
  report.figure("peak RSS, sound off (MB)", "peak_rss_mb_sound_off",
                static_cast<double>(game.peak_rss_kb) / 1024, 2);
  for (const Sound sound : devices) {
    std::fprintf(stderr, "%d rounds, %s ...\n", options.rounds, soundName(sound));
    const GameRun run = playRounds(options.program, sound, options.rounds);
    const double rss_mb = static_cast<double>(run.peak_rss_kb) / 1024;
    report.figure(std::string("peak RSS, ") + soundName(sound) + " (MB)", "peak_rss_mb_" + key(sound), rss_mb,
                  2, "<= 10", rss_mb <= 10);
    report.figure(std::string("CPU per round, ") + soundName(sound) + " (ms)",
                  "cpu_ms_per_round_" + key(sound), 1000.0 * run.cpu_s / run.rounds, 3);
    report.figure(std::string("bytes on standard error, ") + soundName(sound), "stderr_bytes_" + key(sound),
                  static_cast<double>(run.stderr_bytes), 0);
  }

  report.section("wait_at_question");
  for (const Sound sound : {Sound::off, Sound::device, Sound::deviceWithoutServer}) {
    if (sound == Sound::device && options.sound_server != "yes") {
      continue;
    }
    std::fprintf(stderr, "5 s at a question, %s ...\n", soundName(sound));
    const WaitRun wait = idleAtQuestion(options.program, sound);
    report.figure(std::string("CPU waiting at a question, ") + soundName(sound) + " (ms/s)",
                  "cpu_ms_per_s_" + key(sound), wait.cpu_ms_per_s, 4, "< 1", wait.cpu_ms_per_s < 1);
  }

  reportKeyToEcho(report, options);

  report.section("start_to_title");
  for (const Sound sound : {Sound::off, Sound::device, Sound::deviceWithoutServer}) {
    if (sound == Sound::device && options.sound_server != "yes") {
      continue;
    }
    std::fprintf(stderr, "start to title, %s ...\n", soundName(sound));
    const StartRun start = startToTitle(options.program, sound, 20);
    report.field("runs_" + key(sound), std::to_string(start.runs));
    report.figure(std::string("start to title, ") + soundName(sound) + ", median (ms)",
                  "median_ms_" + key(sound), start.median_ms, 2, "<= 15", start.median_ms <= 15);
    report.figure(std::string("start to title, ") + soundName(sound) + ", max (ms)", "max_ms_" + key(sound),
                  start.max_ms, 2);
  }

  std::printf("commit %s; %d rounds; sound server: %s\n", options.commit.c_str(), game.rounds,
              options.sound_server.c_str());
  printTable(report.rows());
  if (!options.json.empty()) {
    std::ofstream(options.json) << report.json(options);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  try {
    const Options options = parse(argc, argv);
    if (options.echo_only) {
      Report report;
      reportKeyToEcho(report, options);
      printTable(report.rows());
      return 0;
    }
    return options.soak ? soak(options) : bench(options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vellora_bench_session: %s\n", error.what());
    return 2;
  }
}
