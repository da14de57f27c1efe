#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/text_screen.h"

namespace vellora::test {

// A row as it should read from column 1, and the colour of every character on it (-1: any).
struct Line {
  int row = 0;
  std::string text;
  int color = -1;
};

inline std::string trimmedRow(const TextScreen& screen, int row) {
  std::string text = screen.rowText(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Every listed row reads as given, in its colour; every other row is blank.
inline void expectScreen(const TextScreen& screen, const std::vector<Line>& lines) {
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    const Line* line = nullptr;
    for (const Line& candidate : lines) {
      if (candidate.row == row) {
        line = &candidate;
      }
    }
    EXPECT_EQ(trimmedRow(screen, row), line ? line->text : "");
    if (line == nullptr || line->color < 0) {
      continue;
    }
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      if (screen.cell(row, column).code != ' ') {
        EXPECT_EQ(screen.cell(row, column).color, line->color) << "column " << column;
      }
    }
  }
}

// Card values as a card row shows them: one per 14-column print zone.
inline std::string cardRow(const std::vector<std::string>& values) {
  std::string row;
  for (const std::string& value : values) {
    if (!row.empty()) {
      row.resize(row.size() + 14 - row.size() % 14, ' ');
    }
    row += value;
  }
  return row;
}

inline std::string spaces(int count) {
  return std::string(static_cast<std::size_t>(count), ' ');
}

}  // namespace vellora::test
