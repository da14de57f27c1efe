/*
 * Maps the ways a run can end to exit statuses and report texts, and writes those texts to the
 * game's screen. The line builders return plain strings, so fatalReportLine serves both the screen
 * report and standard error when set-up fails. The screen writers share one pattern: set the
 * report colour, then put glyphs at the current cursor, with line ends made by newLine and not by
 * characters in the text.
 */
#include "program/run_errors.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace vellora {

namespace {

struct ErrorEntry {
  int number = 0;
  std::string_view text;
};

// The texts of the conditions this program can report.
constexpr std::array kErrorTable{
    ErrorEntry{5, "Illegal function call"},   ErrorEntry{6, "Overflow"},
    ErrorEntry{7, "Out of memory"},           ErrorEntry{11, "Division by zero"},
    ErrorEntry{24, "Device timeout"},         ErrorEntry{25, "Device fault"},
    ErrorEntry{27, "Out of paper"},           ErrorEntry{57, "Device I/O error"},
    ErrorEntry{62, "Input past end of file"}, ErrorEntry{68, "Device unavailable"},
    ErrorEntry{70, "Permission denied"},      ErrorEntry{71, "Disk not ready"},
    ErrorEntry{72, "Disk-media error"},
};

constexpr std::string_view kUnprintable = "Unprintable error";
constexpr int kReportColor = 7;

// Four digits with leading zeros, so 0x3C4 gives "03C4". The fifth char holds the terminator that
// snprintf writes and is left out of the result.
std::string hex4(std::uint16_t value) {
  std::array<char, 5> digits{};
  std::snprintf(digits.data(), digits.size(), "%04X", static_cast<unsigned>(value));
  return std::string(digits.data(), 4);
}

void writeText(TextScreen& screen, std::string_view text) {
  for (const char c : text) {
    // The cast keeps codes above 127 from turning negative where char is signed.
    screen.putGlyph(static_cast<std::uint8_t>(c));
  }
}

}  // namespace

int exitStatus(Ending ending, int signal_number) {
  switch (ending) {
    case Ending::normal:
      return 0;
    case Ending::fatalError:
    case Ending::startupFailure:
      return 1;
    case Ending::brk:
      return 130;
    case Ending::stopped:
      // For example, SIGTERM (15) gives 143. The default signal_number of 0 would give 128, so
      // callers must pass the signal for this ending.
      return 128 + signal_number;
    case Ending::lowLevelFailure:
      return 255;
  }
  // Reached only by a value outside the enumerators; it counts as a low-level failure.
  return 255;
}

std::string_view errorText(int number) {
  for (const ErrorEntry& entry : kErrorTable) {
    if (entry.number == number) {
      return entry.text;
    }
  }
  return kUnprintable;
}

std::string_view errorText(ErrorCode code) {
  // A break has its own text outside kErrorTable, so it is caught before the lookup by number.
  if (code == ErrorCode::brk) {
    return kBreakText;
  }
  return errorText(static_cast<int>(code));
}

std::string fatalReportLine(const RunError& error) {
  std::string line(errorText(error.code()));
  line += " in module ";
  line += kModuleField;
  line += " at address ";
  line += hex4(error.site().segment);
  line += ':';
  line += hex4(error.site().offset);
  return line;
}

std::string lowLevelReportLine(const LowLevelFailure& failure) {
  return "run-time error " + std::string(failure.code);
}

std::string no87Line(const char* value) {
  if (value == nullptr) {
    return {};
  }
  std::string_view text(value);
  const std::size_t first = text.find_first_not_of(' ');
  // An empty value and one of only spaces both end here, so no bare line end is written.
  if (first == std::string_view::npos) {
    return {};
  }
  // Only leading spaces go: "  hi " gives "hi " and the line end.
  return std::string(text.substr(first)) + "\r\n";
}

void writeFatalReport(TextScreen& screen, const RunError& error) {
  screen.setColor(kReportColor);
  screen.newLine();
  writeText(screen, fatalReportLine(error));
  screen.newLine();
}

// Starts at the cursor with no newLine before or after, unlike the other reports.
void writeBreak(TextScreen& screen) {
  screen.setColor(kReportColor);
  writeText(screen, kBreakText);
}

void writeLowLevelReport(TextScreen& screen, const LowLevelFailure& failure) {
  screen.setColor(kReportColor);
  screen.newLine();
  writeText(screen, lowLevelReportLine(failure));
  screen.newLine();
  writeText(screen, failure.description);
  screen.newLine();
}

// Leaves the cursor just behind the prompt; writeEndPromptEnd then ends that line.
void writeEndPromptStart(TextScreen& screen) {
  screen.setColor(kReportColor);
  screen.newLine();
  writeText(screen, kEndPromptText);
}

void writeEndPromptEnd(TextScreen& screen) {
  screen.newLine();
}

}  // namespace vellora
