/*
 * Lets tests use the harness's terminal session directly inside EXPECT and ASSERT macros. The
 * derived session hides the base's waits and comparisons under the same names, forwards the
 * arguments, and passes each outcome through asserted(), which carries the failure text along.
 * Everything else, constructors included, comes unchanged from the harness class. The waits give
 * up after five seconds unless a test passes its own timeout.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "harness/pty_session.h"

namespace vellora::e2e {

using namespace std::chrono_literals;
using harness::Cell;
using harness::ExitStatus;
using harness::Launch;

// A harness outcome as GoogleTest reports it: its message shown when it failed.
::testing::AssertionResult asserted(const harness::Outcome& outcome);

// The harness's session, its waits and comparisons as assertions.
class PtySession : public harness::PtySession {
 public:
  using harness::PtySession::PtySession;

  ::testing::AssertionResult waitFor(const std::function<bool()>& predicate, std::string_view what,
                                     std::chrono::milliseconds timeout = 5s) {
    // The qualified name is needed here and in the methods below: a plain waitFor would find this
    // method again and recurse without end.
    return asserted(harness::PtySession::waitFor(predicate, what, timeout));
  }
  ::testing::AssertionResult waitForText(int row, std::string_view text,
                                         std::chrono::milliseconds timeout = 5s) {
    return asserted(harness::PtySession::waitForText(row, text, timeout));
  }
  ::testing::AssertionResult waitForPrompt(std::string_view prompt, std::chrono::milliseconds timeout = 5s) {
    return asserted(harness::PtySession::waitForPrompt(prompt, timeout));
  }
  ::testing::AssertionResult screenMatches(const std::map<int, std::string>& expected_rows) const {
    // Takes no timeout, unlike waitForScreen: it is for a screen already known to be complete.
    return asserted(harness::PtySession::screenMatches(expected_rows));
  }
  ::testing::AssertionResult waitForScreen(const std::map<int, std::string>& expected_rows,
                                           std::chrono::milliseconds timeout = 5s) {
    return asserted(harness::PtySession::waitForScreen(expected_rows, timeout));
  }
};

// Rows are keyed from 1, so key 1 is compared with the first element.
inline ::testing::AssertionResult rowsMatch(const std::vector<std::string>& rows,
                                            const std::map<int, std::string>& expected_rows) {
  return asserted(harness::rowsMatch(rows, expected_rows));
}

inline ::testing::AssertionResult sameModes(const termios& before, const termios& after) {
  return asserted(harness::sameModes(before, after));
}

// Path of the program under test, from the build.
std::string gamePath();

}  // namespace vellora::e2e
