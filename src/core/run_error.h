#pragma once

#include <cstdint>
#include <exception>

#include "core/source_location.h"

namespace vellora {

// The fatal conditions of the game, numbered as in the table of error texts (errorText, in
// console/reports.h). The number is never shown; the report turns it into its text. `brk` is the
// player's break (Ctrl-C while an answer is typed), which ends the program through the same path.
enum class ErrorCode : int {
  brk = 0,
  illegalFunctionCall = 5,
  overflow = 6,
  outOfMemory = 7,
  divisionByZero = 11,
  deviceTimeout = 24,
  deviceFault = 25,
  outOfPaper = 27,
  deviceIoError = 57,
  inputPastEndOfFile = 62,
  deviceUnavailable = 68,
  permissionDenied = 70,
  diskNotReady = 71,
  diskMediaError = 72,
};

// Where a fatal error was raised, shown in the report as SSSS:OOOO. The segment is fixed; the offset
// is derived from the call site so that each place that can fail has its own address.
struct CallSite {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;

  static CallSite from(const std::source_location& where) noexcept;
};

// A condition the game cannot handle. It never returns to the game: it unwinds to the session, which
// reports it once and ends the program.
class RunError : public std::exception {
 public:
  explicit RunError(ErrorCode code, std::source_location where = std::source_location::current()) noexcept
      : code_(code), site_(CallSite::from(where)) {}

  ErrorCode code() const noexcept { return code_; }
  CallSite site() const noexcept { return site_; }
  bool isBreak() const noexcept { return code_ == ErrorCode::brk; }
  const char* what() const noexcept override;

 private:
  ErrorCode code_;
  CallSite site_;
};

// Thrown out of a wait when the program was told to stop from outside (SIGTERM, SIGHUP, SIGINT) or
// its terminal went away. The session ends the program through the closing steps, without a prompt,
// with status 128 + the signal's number.
class StopRequest : public std::exception {
 public:
  explicit StopRequest(int signal_number) noexcept : signal_number_(signal_number) {}
  int signalNumber() const noexcept { return signal_number_; }
  const char* what() const noexcept override { return "stop requested"; }

 private:
  int signal_number_;
};

}  // namespace vellora
