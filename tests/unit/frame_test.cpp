/*
 * Checks how a run ends: the wording of error reports, the exit statuses, where reports land on
 * the text screen, and how stop and crash signals are handled. The wording tests compare returned
 * values against tables of cases. The layout tests draw on a fresh screen, let the report
 * functions carry on from the cursor, then read rows, cells and cursor back. The signal tests
 * touch process-wide state, so one skips itself when a second thread exists and checks that mask
 * and handler are put back, and the other raises its signals in a child process.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "console/run_error.h"
#include "console/text_screen.h"
#include "program/run_errors.h"
#include "program/signals.h"

namespace vellora {
namespace {

// A row of blanks comes back empty: find_last_not_of then gives npos, adding 1 wraps it to 0, and
// erase(0) removes everything.
std::string trimmedRow(const TextScreen& screen, int row) {
  std::string text = screen.rowText(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TEST(RunErrors, TextOfEveryNumber) {
  struct Case {
    int number;
    const char* text;
  };
  // Numbers without a text of their own, here 0, 13, 255 and -1, must all give the same fallback
  // instead of failing.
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
  // The expected address is built from the error's own site, so the test holds whatever place the
  // constructor recorded. Two four-digit halves, the colon and the terminating NUL take 10 of the
  // 16 bytes.
  char address[16];
  std::snprintf(address, sizeof address, "%04X:%04X", static_cast<unsigned>(error.site().segment),
                static_cast<unsigned>(error.site().offset));
  EXPECT_EQ(fatalReportLine(error), std::string("Overflow in module VELLAR   at address ") + address);
  // Upper-case hex digits, four on each side.
  const std::string line = fatalReportLine(RunError(ErrorCode::illegalFunctionCall, {}));
  // The address is the last nine characters of the line: four digits, the colon at index 4, four
  // digits.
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
  // A stop by signal gives 128 plus the signal number: SIGHUP is 1 and gives 129, SIGTERM is 15
  // and gives 143. A break gives 130 without any signal number, the same status as a stop by
  // SIGINT.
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
  // Only leading spaces are dropped; a leading tab and trailing spaces stay. When nothing is left,
  // the result is empty, without even a line end.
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
  const RunError error(ErrorCode::overflow);
  const std::string report = fatalReportLine(error);
  const std::string prompt = "Hit any key to return to system";
  // Filling all 80 columns leaves the cursor at column 81, where the next output must start on the
  // following row without leaving an extra blank one.
  const std::string full_row(80, 'x');
  // A fatal report with prompt makes four line ends: before the report, after it, before the
  // prompt and after it. From row 10 the cursor therefore ends on row 14; from row 29 each one
  // scrolls, so the old text moves up to row 25. Row 30 lies outside the scrolling region and
  // keeps its text. A break makes no line end of its own: 7 characters plus the 7 of "*Break*"
  // leave the cursor at column 15, and the prompt follows on the next row with no blank row
  // between.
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
    TextScreen screen;
    screen.initScreen();
    screen.setColor(14);
    screen.setCursor(c.row, 1);
    for (const char ch : c.before) {
      screen.putGlyph(static_cast<std::uint8_t>(ch));
    }
    if (c.kind == Kind::fatal) {
      writeFatalReport(screen, error);
    } else {
      writeBreak(screen);
    }
    if (c.prompt) {
      // Both halves run back to back with no key wait between them, so the cursor is compared
      // after the prompt's closing line end.
      writeEndPromptStart(screen);
      writeEndPromptEnd(screen);
    }
    for (const Row& row : c.rows) {
      SCOPED_TRACE(row.row);
      EXPECT_EQ(trimmedRow(screen, row.row), row.text) << screen.toString();
    }
    EXPECT_EQ(screen.getCursor(), c.cursor);
  }
}

TEST(RunErrors, ReportsAreLightGreyWhateverTheGameLastSet) {
  TextScreen screen;
  screen.initScreen();
  // Colour 0 is set first so that a writer that kept the colour it found would fail; the cells
  // must come out in 7.
  screen.setColor(0);
  writeBreak(screen);
  writeEndPromptStart(screen);
  EXPECT_EQ(screen.cell(1, 1), (Cell{'*', 7}));
  EXPECT_EQ(screen.cell(2, 1), (Cell{'H', 7}));
}

TEST(RunErrors, LowLevelReportTakesThreeLineEnds) {
  TextScreen screen;
  screen.initScreen();
  // Starting in mid-row shows the first line end: the text begins on row 6, column 1. The line
  // ends after the two lines then bring the cursor to row 8.
  screen.setCursor(5, 20);
  writeLowLevelReport(screen, kUnexpectedFailure);
  EXPECT_EQ(trimmedRow(screen, 6), "run-time error R6015");
  EXPECT_EQ(trimmedRow(screen, 7), "- unexpected interrupt");
  EXPECT_EQ(screen.getCursor(), (CursorPos{8, 1}));
}

bool isBlocked(int signal_number) {
  sigset_t mask;
  // With a null set the call changes nothing and only reads the calling thread's mask; the first
  // argument is then ignored.
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  return sigismember(&mask, signal_number) == 1;
}

void (*pipeHandler())(int) {
  struct sigaction action {};
  // A null new action makes this a pure query of the current disposition.
  sigaction(SIGPIPE, nullptr, &action);
  return action.sa_handler;
}

TEST(StopSignals, WatcherReceivesAStopSignalAndEverythingIsGivenBack) {
  // A signal sent to the process goes to any thread that does not block it.
  const auto threads = std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                     std::filesystem::directory_iterator());
  // The directory has one entry per thread, so 1 means that only this thread exists.
  if (threads != 1) {
    GTEST_SKIP() << "another thread of the test process could take the signal";
  }
  const auto pipe_handler_before = pipeHandler();
  ASSERT_FALSE(isBlocked(SIGHUP));
  {
    // The mask must be in place before the signal is sent, since the default action of SIGHUP
    // would end the test process. Being declared first, it is also destroyed last, after the
    // watcher.
    StopSignalMask mask;
    EXPECT_TRUE(isBlocked(SIGTERM));
    EXPECT_TRUE(isBlocked(SIGHUP));
    EXPECT_TRUE(isBlocked(SIGINT));
    EXPECT_EQ(pipeHandler(), SIG_IGN);

    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<int> received;
    // The callback runs while this thread waits, so the mutex guards the vector. Mutex, condition
    // and vector are declared before the watcher and thus outlive it; the lock below is declared
    // after it and is released before the watcher is destroyed.
    StopSignalWatcher watcher([&](int signal_number) {
      const std::lock_guard lock(mutex);
      received.push_back(signal_number);
      arrived.notify_all();
    });
    ASSERT_EQ(kill(getpid(), SIGHUP), 0);
    std::unique_lock lock(mutex);
    // The predicate covers a signal that was delivered before the wait began, as well as spurious
    // wake-ups.
    arrived.wait(lock, [&] { return !received.empty(); });
    EXPECT_EQ(received, std::vector<int>{SIGHUP});
  }
  EXPECT_FALSE(isBlocked(SIGHUP));
  EXPECT_FALSE(isBlocked(SIGTERM));
  EXPECT_EQ(pipeHandler(), pipe_handler_before);
}

void writeRestored(void*) noexcept {
  static constexpr char kText[] = "terminal restored\n";
  // Plain write() may be called from a signal handler, which stdio may not. The size leaves out
  // the terminating NUL.
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kText, sizeof kText - 1);
}

TEST(CrashSignals, RestoreTheTerminalThenDieOfTheSameSignal) {
  // In this style the child runs the test binary afresh up to the death test instead of carrying
  // on from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const int signal_number : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS}) {
    SCOPED_TRACE(signal_number);
    // Both conditions must hold: the child's standard error contains the text, and the child was
    // killed by this very signal. A handler that printed the text and then exited with a status
    // would fail.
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
