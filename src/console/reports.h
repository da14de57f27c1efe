#pragma once

#include <string>
#include <string_view>

#include "core/run_error.h"

namespace vellora {

// The report text of an error number; "Unprintable error" for a number without a text of its own.
std::string_view errorText(int number);
std::string_view errorText(ErrorCode code);

// The name of this program's one module, as the report's eight-character field.
inline constexpr std::string_view kModuleField = "VELLAR  ";
inline constexpr std::string_view kBreakText = "*Break*";
inline constexpr std::string_view kEndPromptText = "Hit any key to return to system";

// A failure below the game that the program can name only by a code and a description.
struct LowLevelFailure {
  std::string_view code;
  std::string_view description;
};
// The one used for an unexpected failure that carries nothing the program can name.
inline constexpr LowLevelFailure kUnexpectedFailure{"R6015", "- unexpected interrupt"};

// "Overflow in module VELLAR   at address 1F2A:03C4": the one line of a fatal error's report.
std::string fatalReportLine(const RunError& error);
// "run-time error R6015": the first line of a low-level failure's report (its description follows).
std::string lowLevelReportLine(const LowLevelFailure& failure);

}  // namespace vellora
