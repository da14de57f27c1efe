// How a run ends: the reports of run errors and their exit statuses, the end-of-run prompt, and the
// signals that stop the program or crash it.
#include "session/endings.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "console/reports.h"
#include "core/run_error.h"
#include "runner/signals.h"
#include "screen/text_screen.h"
#include "support/fakes.h"

namespace vellora {
namespace {

std::string trimmedRow(const TextScreen& screen, int row) {
  std::string text = screen.rowText(row);
  // On a blank row find_last_not_of() gives npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TEST(RunErrors, TextOfEveryNumber) {
  struct Case {
    int number;
    const char* text;
  };
  // The last four numbers have no text of their own; the fallback must also take zero and negative
  // numbers.
  const Case cases[] = {
      {5, "Illegal function call"}, {6, "Overflow"},           {7, "Out of memory"},
      {11, "Division by zero"},     {24, "Device timeout"},    {25, "Device fault"},
      {27, "Out of paper"},         {57, "Device I/O error"},  {62, "Input past end of file"},
      {68, "Device unavailable"},   {70, "Permission denied"}, {71, "Disk not ready"},
      {72, "Disk-media error"},     {0, "Unprintable error"},  {13, "Unprintable error"},
      {255, "Unprintable error"},   {-1, "Unprintable error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(errorText(c.number), c.text);
  }
  EXPECT_EQ(errorText(ErrorCode::brk), "*Break*");
  EXPECT_EQ(errorText(ErrorCode::inputPastEndOfFile), "Input past end of file");
}

TEST(RunErrors, ReportLineNamesTheModuleAndTheCallSite) {
  const RunError error(ErrorCode::overflow);
  char address[16];
  // The address is read from the error itself, so the test pins the format and not the value,
  // which depends on the call site.
  std::snprintf(address, sizeof address, "%04X:%04X", static_cast<unsigned>(error.site().segment),
                static_cast<unsigned>(error.site().offset));
  EXPECT_EQ(fatalReportLine(error), std::string("Overflow in module VELLAR   at address ") + address);
  // Upper-case hex digits, four on each side.
  const std::string line = fatalReportLine(RunError(ErrorCode::illegalFunctionCall, {}));
  // The address field is nine characters long: four digits, a colon and four digits.
  const std::string field = line.substr(line.size() - 9);
  ASSERT_EQ(field[4], ':');
  for (const char c : field.substr(0, 4) + field.substr(5)) {
    EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << line;
  }
  EXPECT_EQ(lowLevelReportLine(kUnexpectedFailure), "run-time error R6015");
}

TEST(RunErrors, ExitStatusOfEachEnding) {
  struct Case {
    Ending ending;
    int signal_number;
    int status;
  };
  // A stop gives 128 plus the signal's number: SIGTERM is 15, hence 143, and SIGHUP is 1, hence
  // 129. A break ends with 130, as SIGINT does, although no signal number is passed with it.
  const Case cases[] = {
      {Ending::normal, 0, 0},         {Ending::fatalError, 0, 1},        {Ending::startupFailure, 0, 1},
      {Ending::brk, 0, 130},          {Ending::stopped, SIGTERM, 143},   {Ending::stopped, SIGHUP, 129},
      {Ending::stopped, SIGINT, 130}, {Ending::lowLevelFailure, 0, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.ending));
    EXPECT_EQ(exitStatus(c.ending, c.signal_number), c.status);
  }
}

TEST(RunErrors, No87ValueAfterLeadingSpaces) {
  struct Case {
    const char* value;
    const char* line;
  };
  // Only leading spaces are dropped: "  on  " keeps its trailing ones, and a tab counts as text. A
  // value that is absent or all spaces gives no line at all, not even a line end.
  const Case cases[] = {
      {nullptr, ""}, {"", ""}, {"   ", ""}, {"x", "x\r\n"}, {"  on  ", "on  \r\n"}, {"\tx", "\tx\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "(absent)" : c.value);
    EXPECT_EQ(no87Line(c.value), c.line);
  }
}

// The reports on the game's screen, from wherever the failing step left the cursor.
TEST(RunErrors, ReportLayoutAtTheCursor) {
  enum class Kind { fatal, brk };
  struct Row {
    int row;
    std::string text;
  };
  struct Case {
    const char* name;
    Kind kind;
    bool prompt;
    int row;  // the row that holds `before`, the cursor right after it
    std::string before;
    std::vector<Row> rows;
    CursorPos cursor;  // after the report (and the prompt's key)
  };
  // One error serves all cases, because the report line contains its call site; a second error
  // made elsewhere could carry another address.
  const RunError error(ErrorCode::overflow);
  const std::string report = fatalReportLine(error);
  const std::string prompt = "Hit any key to return to system";
  // Eighty glyphs fill the row and leave the cursor at column 81, before any wrap has happened.
  const std::string full_row(80, 'x');
  // A fatal report starts on a new row and ends its own line; a break is written at the cursor and
  // does not. The prompt starts with a line end in both cases, so a blank row precedes it only
  // after a fatal report. From row 10 the fatal report and the prompt end on row 14, four rows on;
  // from row 29 the same four steps scroll "BET? 12" up to row 25. Row 30 lies outside the
  // scrolled part and keeps its text. "BET? 12" and "*Break*" take seven columns each, hence the
  // cursor at column 15.
  const Case cases[] = {
      {"fatal mid-row",
       Kind::fatal,
       false,
       10,
       "BET? 12",
       {{10, "BET? 12"}, {11, report}, {12, ""}},
       {12, 1}},
      {"fatal mid-row, prompt",
       Kind::fatal,
       true,
       10,
       "BET? 12",
       {{10, "BET? 12"}, {11, report}, {12, ""}, {13, prompt}, {14, ""}},
       {14, 1}},
      {"fatal at column 81",
       Kind::fatal,
       true,
       10,
       full_row,
       {{10, full_row}, {11, report}, {12, ""}, {13, prompt}},
       {14, 1}},
      {"fatal on row 29 scrolls",
       Kind::fatal,
       true,
       29,
       "BET? 12",
       {{25, "BET? 12"}, {26, report}, {27, ""}, {28, prompt}, {29, ""}},
       {29, 1}},
      {"fatal on row 29 without prompt",
       Kind::fatal,
       false,
       29,
       "BET? 12",
       {{27, "BET? 12"}, {28, report}, {29, ""}},
       {29, 1}},
      {"fatal on row 30 scrolls the rows above it",
       Kind::fatal,
       false,
       30,
       "BET? 12",
       {{28, report}, {29, ""}, {30, "BET? 12"}},
       {29, 1}},
      {"break mid-row", Kind::brk, false, 10, "BET? 12", {{10, "BET? 12*Break*"}, {11, ""}}, {10, 15}},
      {"break mid-row, prompt",
       Kind::brk,
       true,
       10,
       "BET? 12",
       {{10, "BET? 12*Break*"}, {11, prompt}, {12, ""}},
       {12, 1}},
      {"break at column 81 wraps",
       Kind::brk,
       true,
       10,
       full_row,
       {{10, full_row}, {11, "*Break*"}, {12, prompt}},
       {13, 1}},
      {"break on row 29, prompt",
       Kind::brk,
       true,
       29,
       "BET? 12",
       {{27, "BET? 12*Break*"}, {28, prompt}, {29, ""}},
       {29, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeConsole fake;
    TextScreen& screen = fake.console.screen();
    fake.console.setColor(14);
    screen.setCursor(c.row, 1);
    // The glyphs are put one by one with no line end, so that the report meets the cursor exactly
    // where the text stopped.
    for (const char ch : c.before) {
      screen.putGlyph(static_cast<std::uint8_t>(ch));
    }
    if (c.kind == Kind::fatal) {
      fake.console.reportFatal(error);
    } else {
      fake.console.reportBreak();
    }
    if (c.prompt) {
      fake.console.endOfRunPrompt();
    }
    for (const Row& row : c.rows) {
      // The inner trace adds the screen row to the case's name, since one case checks several
      // rows.
      SCOPED_TRACE(row.row);
      EXPECT_EQ(trimmedRow(screen, row.row), row.text) << screen.toString();
    }
    EXPECT_EQ(screen.getCursor(), c.cursor);
  }
}

TEST(RunErrors, ReportsAreLightGreyWhateverTheGameLastSet) {
  test::FakeConsole fake;
  fake.console.setColor(0);
  fake.console.reportBreak();
  fake.console.endOfRunPrompt();
  // The break starts at the top left of the fresh screen, and the prompt's line end puts its 'H'
  // on row 2. Both must have colour 7 and not the 0 set above.
  EXPECT_EQ(fake.console.screen().cell(1, 1), (Cell{'*', 7}));
  EXPECT_EQ(fake.console.screen().cell(2, 1), (Cell{'H', 7}));
}

TEST(RunErrors, LowLevelReportTakesThreeLineEnds) {
  test::FakeConsole fake;
  // Starting in mid-row shows the first line end: from row 5 the report goes to rows 6 and 7, and
  // the third line end leaves the cursor on row 8.
  fake.console.screen().setCursor(5, 20);
  fake.console.reportLowLevelFailure(kUnexpectedFailure);
  EXPECT_EQ(trimmedRow(fake.console.screen(), 6), "run-time error R6015");
  EXPECT_EQ(trimmedRow(fake.console.screen(), 7), "- unexpected interrupt");
  EXPECT_EQ(fake.console.screen().getCursor(), (CursorPos{8, 1}));
}

// Everything the end-of-run prompt does, in order, noted by the seams it goes through.
struct PromptLog {
  std::vector<std::string> events;
};

// Notes the text of the cursor's row at each present(), which tells what was visible at that
// moment. The base class is not called, so its count of presents stays at zero.
class LoggingDisplay : public test::FakeDisplay {
 public:
  explicit LoggingDisplay(PromptLog& log) : log_(log) {}
  void present(const TextScreen& screen) override {
    const int row = screen.getCursor().row;
    log_.events.push_back("present, row " + std::to_string(row) + ": " + trimmedRow(screen, row));
  }

 private:
  PromptLog& log_;
};

// Keys typed ahead of the prompt, and the one pressed once it has been seen.
class PromptKeys : public KeySource {
 public:
  explicit PromptKeys(PromptLog& log) : log_(log) {}
  // Keys typed ahead come first, and 'y' only when none are left. Each call is logged, so a second
  // read would show up in the events.
  Key waitKey() override {
    log_.events.push_back("key");
    if (!ahead.empty()) {
      const Key key = ahead.front();
      ahead.pop_front();
      return key;
    }
    return Key::chr('y');
  }
  bool keyWaiting() override { return !ahead.empty(); }
  // Logged even when nothing is queued, because its place between the sleep and the key read is
  // what the test checks.
  void discardTypeahead() override {
    log_.events.push_back("discard");
    ahead.clear();
  }

  std::deque<Key> ahead;

 private:
  PromptLog& log_;
};

class LoggingClock : public test::FixedClock {
 public:
  explicit LoggingClock(PromptLog& log) : log_(log) {}
  // Only notes the delay, so the test does not really wait; the base class's list of sleeps stays
  // empty.
  void sleep(std::chrono::milliseconds delay) override {
    log_.events.push_back("sleep " + std::to_string(delay.count()) + " ms");
  }

 private:
  PromptLog& log_;
};

TEST(RunErrors, EndOfRunPromptIsSeenBeforeItTakesAFreshKey) {
  // Declared first because the display, the keys and the clock hold references to it, and the
  // console in turn uses those three.
  PromptLog log;
  LoggingDisplay display(log);
  PromptKeys keys(log);
  LoggingClock clock(log);
  TonePlayer tones{TonePlayer::Drive::manual};
  Console console{display, keys, clock, tones};
  console.initScreen();
  console.printText("BET? 12", PrintEnding::stay);
  keys.ahead = {Key::chr('x'), Key::chr(13)};
  // Drops what setting up the screen and printing have logged, so that the comparison covers the
  // prompt alone.
  log.events.clear();

  console.endOfRunPrompt();
  // A key typed before the prompt was shown for a moment does not answer it.
  const std::vector<std::string> expected = {
      "present, row 2: Hit any key to return to system", "sleep 250 ms", "discard", "key", "present, row 3: ",
  };
  // The whole sequence is compared, so an extra present, a missing discard or another order fails
  // as well.
  EXPECT_EQ(log.events, expected);
  EXPECT_EQ(console.screen().getCursor(), (CursorPos{3, 1}));
  EXPECT_EQ(trimmedRow(console.screen(), 3), "") << "the key is not shown";
}

TEST(RunErrors, BreakDropsTheKeysTypedAhead) {
  test::FakeConsole fake;
  fake.keys.type("12\r");
  fake.console.reportBreak();
  // The queue is empty and the count is one: the keys were dropped by a single discard, not read
  // one by one.
  EXPECT_TRUE(fake.keys.keys.empty());
  EXPECT_EQ(fake.keys.discards, 1);
}

// A failure before the screen was set up (the display could not be opened) leaves nothing to
// write on: the reports write nothing and nothing is shown.
TEST(RunErrors, ReportsNeedAScreenThatWasSetUp) {
  // Uses ConsoleOn directly, since the constructor of FakeConsole would already call initScreen().
  test::ConsoleOn<test::ScriptedKeys> fake;
  fake.keys.type("x");
  fake.console.reportFatal(RunError(ErrorCode::illegalFunctionCall));
  fake.console.reportBreak();
  fake.console.reportLowLevelFailure(kUnexpectedFailure);
  fake.console.present();
  EXPECT_FALSE(fake.console.screen().used());
  // An untouched screen is the yardstick: any glyph written by one of the reports would make the
  // two texts differ.
  EXPECT_EQ(fake.console.screen().toString(), TextScreen().toString());
  EXPECT_EQ(fake.display.presents, 0);
  EXPECT_EQ(fake.keys.discards, 1) << "the break still drops the keys typed ahead";
}

bool isBlocked(int signal_number) {
  sigset_t mask;
  // With a null new set the call changes nothing and only reports the calling thread's mask.
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  return sigismember(&mask, signal_number) == 1;
}

// A function without parameters that returns a signal handler, here the one now installed for
// SIGPIPE. The null new action makes sigaction() a plain query.
void (*pipeHandler())(int) {
  struct sigaction action {};
  sigaction(SIGPIPE, nullptr, &action);
  return action.sa_handler;
}

TEST(StopSignals, WatcherReceivesAStopSignalAndEverythingIsGivenBack) {
  // A signal sent to the process goes to any thread that does not block it.
  const auto threads = std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                     std::filesystem::directory_iterator());
  if (threads != 1) {
    GTEST_SKIP() << "another thread of the test process could take the signal";
  }
  // Kept for the comparison at the end: the mask must put back the handler it found, whatever that
  // was.
  const auto pipe_handler_before = pipeHandler();
  ASSERT_FALSE(isBlocked(SIGHUP));
  {
    // Locals end in reverse order. The lock is released first, so a callback still waiting for the
    // mutex can finish; then the watcher goes, while the list, mutex and condition variable its
    // callback uses still exist; the mask is lifted last.
    StopSignalMask mask;
    EXPECT_TRUE(isBlocked(SIGTERM));
    EXPECT_TRUE(isBlocked(SIGHUP));
    EXPECT_TRUE(isBlocked(SIGINT));
    EXPECT_EQ(pipeHandler(), SIG_IGN);

    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<int> received;
    StopSignalWatcher watcher([&](int signal_number) {
      const std::lock_guard lock(mutex);
      received.push_back(signal_number);
      arrived.notify_all();
    });
    // kill() addresses the whole process, whereas raise() would address only this thread. SIGHUP
    // is blocked here, so its default action does not end the test process.
    ASSERT_EQ(kill(getpid(), SIGHUP), 0);
    std::unique_lock lock(mutex);
    // The condition covers a signal that was handled before this wait began, as well as spurious
    // wake-ups.
    arrived.wait(lock, [&] { return !received.empty(); });
    EXPECT_EQ(received, std::vector<int>{SIGHUP});
  }
  EXPECT_FALSE(isBlocked(SIGHUP));
  EXPECT_FALSE(isBlocked(SIGTERM));
  EXPECT_EQ(pipeHandler(), pipe_handler_before);
}

// Runs inside a signal handler, so it keeps to write(), which is allowed there, and uses no stdio
// or allocation. The length leaves out the terminating zero.
void writeRestored(void*) noexcept {
  static constexpr char kText[] = "terminal restored\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kText, sizeof kText - 1);
}

TEST(CrashSignals, RestoreTheTerminalThenDieOfTheSameSignal) {
  // This style starts the test program anew for the child instead of only forking it, so the child
  // does not inherit the state of other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each child must both write the text to standard error and be killed by the signal it raised. A
  // handler that restored the terminal and then exited with a status would fail, as would one that
  // died without calling writeRestored().
  for (const int signal_number : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS}) {
    SCOPED_TRACE(signal_number);
    EXPECT_EXIT(
        {
          CrashHandlers handlers(writeRestored, nullptr);
          raise(signal_number);
        },
        testing::KilledBySignal(signal_number), "terminal restored");
  }
}

}  // namespace
}  // namespace vellora
