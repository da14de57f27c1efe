/*
 * Turns error codes and low-level failures into report text and writes it on the console's screen.
 * The free functions only build or look up strings; the Console methods set the report colour and
 * send the text out glyph by glyph. The reports for fatal errors, breaks and low-level failures
 * write nothing on a screen that is not in use, while the end-of-run prompt has no such check and
 * waits for a key.
 */
#include "console/reports.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "console/console.h"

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
// Reports are console output, not the game's drawing: they keep the console's own light grey.
constexpr int kReportColor = 7;
// Long enough to see the end-of-run prompt before a key still held from the game could answer it.
constexpr std::chrono::milliseconds kEndPromptDelay{250};

// Four digits hold any 16-bit value, and the fifth element takes snprintf's terminator: 0x3C4
// gives "03C4".
std::string hex4(std::uint16_t value) {
  std::array<char, 5> digits{};
  std::snprintf(digits.data(), digits.size(), "%04X", static_cast<unsigned>(value));
  return std::string(digits.data(), 4);
}

// The cast keeps bytes from 0x80 up in 128 to 255 even where char is signed.
void writeText(TextScreen& screen, std::string_view text) {
  for (const char c : text) {
    screen.putGlyph(static_cast<std::uint8_t>(c));
  }
}

}  // namespace

// The returned view points into a string literal, so it stays valid for the whole run.
std::string_view errorText(int number) {
  for (const ErrorEntry& entry : kErrorTable) {
    if (entry.number == number) {
      return entry.text;
    }
  }
  return kUnprintable;
}

// The break text is not in the table, so brk is answered before the lookup by number.
std::string_view errorText(ErrorCode code) {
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
  // The module field ends in two spaces of padding, so three spaces stand before "at".
  line += hex4(error.site().segment);
  line += ':';
  line += hex4(error.site().offset);
  return line;
}

std::string lowLevelReportLine(const LowLevelFailure& failure) {
  return "run-time error " + std::string(failure.code);
}

void Console::reportFatal(const RunError& error) {
  if (!screen_.used()) {
    return;
  }
  screen_.setColor(kReportColor);
  screen_.newLine();
  writeText(screen_, fatalReportLine(error));
  screen_.newLine();
}

void Console::reportBreak() {
  // Whatever was typed along with the Ctrl-C goes with the answer it broke off.
  keys_.discardTypeahead();
  // Tested after the discard, so typed keys are dropped even when nothing is written.
  if (!screen_.used()) {
    return;
  }
  screen_.setColor(kReportColor);
  writeText(screen_, kBreakText);
  // writeText reaches only the screen, so the transcript is given the text separately.
  transcript_.appended(screen_, kBreakText);
}

void Console::reportLowLevelFailure(const LowLevelFailure& failure) {
  if (!screen_.used()) {
    return;
  }
  screen_.setColor(kReportColor);
  screen_.newLine();
  writeText(screen_, lowLevelReportLine(failure));
  screen_.newLine();
  writeText(screen_, failure.description);
  screen_.newLine();
}

void Console::endOfRunPrompt() {
  screen_.setColor(kReportColor);
  screen_.newLine();
  transcript_.promptBegins(screen_);
  writeText(screen_, kEndPromptText);
  {
    const TranscriptWait wait(transcript_, screen_, TranscriptListener::Wait::key);
    show();
    clock_.sleep(kEndPromptDelay);
    // Discarding after the sleep also drops keys pressed during the 250 ms.
    keys_.discardTypeahead();
    static_cast<void>(keys_.waitKey());
  }
  screen_.newLine();
  show();
}

}  // namespace vellora
