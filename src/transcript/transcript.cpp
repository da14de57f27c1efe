#include "transcript/transcript.h"

#include <algorithm>

#include "screen/text_screen.h"
#include "text/cp437.h"

namespace vellora {

namespace {

constexpr int kScrollBottom = TextScreen::kScrollBottom;

// Code page 437's shades (176-178), box-drawing pieces (179-218) and blocks (219-223).
bool isArt(std::uint8_t code) {
  return code >= 176 && code <= 223;
}

// The text from the start of `first_row` up to the cursor.
std::string textBeforeCursor(const TextScreen& screen, int first_row) {
  const CursorPos cursor = screen.getCursor();
  std::string text;
  for (int row = first_row; row < cursor.row; ++row) {
    text += screen.rowText(row);
  }
  text += screen.rowText(cursor.row).substr(0, static_cast<std::size_t>(cursor.column - 1));
  return text;
}

// Moves a row number along with a scroll of the region by `by` rows; 0 stays 0 (no row).
void moveUp(int& row, int by) {
  if (row != 0 && row <= kScrollBottom) {
    row = std::max(row - by, 1);
  }
}

}  // namespace

std::string Transcript::spoken(std::string_view cp437_text) {
  std::string folded;
  bool art_only = true;
  bool pending_space = false;
  for (const char c : cp437_text) {
    const auto code = static_cast<std::uint8_t>(c);
    if (code == ' ' || code == 0) {
      pending_space = !folded.empty();
      continue;
    }
    if (pending_space) {
      folded += ' ';
      pending_space = false;
    }
    art_only = art_only && isArt(code);
    folded += c;
  }
  return art_only ? std::string() : cp437ToUtf8(folded);
}

void Transcript::follow(const TextScreen& screen) {
  if (screen.clearCount() != clears_) {
    // Rows 1-29 are new; row 30 keeps what it showed (the function-key line is drawn again as it was).
    std::fill(heard_.begin(), heard_.begin() + kScrollBottom, std::string());
    clears_ = screen.clearCount();
    scrolls_ = screen.scrollCount();
    return;
  }
  const std::uint64_t moved = screen.scrollCount() - scrolls_;
  scrolls_ = screen.scrollCount();
  if (moved == 0) {
    return;
  }
  const int by = static_cast<int>(std::min<std::uint64_t>(moved, kScrollBottom));
  std::move(heard_.begin() + by, heard_.begin() + kScrollBottom, heard_.begin());
  std::fill(heard_.begin() + (kScrollBottom - by), heard_.begin() + kScrollBottom, std::string());
  for (int* row : {&prompt_row_, &wait_first_row_, &wait_last_row_, &last_wait_row_}) {
    moveUp(*row, by);
  }
}

bool Transcript::ownedByWait(int row) const {
  switch (waiting_) {
    case Waiting::no:
      return false;
    case Waiting::key:
      return row >= wait_first_row_ && row <= wait_last_row_;
    case Waiting::answer:
      // The answer may run on over the rows below its question.
      return row >= wait_first_row_ && (row <= kScrollBottom || row == wait_last_row_);
  }
  return false;
}

void Transcript::speakRows(const TextScreen& screen, bool ask_again) {
  follow(screen);
  bool spoke = false;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    if (ownedByWait(row)) {
      continue;
    }
    std::string text = spoken(screen.rowText(row));
    std::string& heard = heard_[static_cast<std::size_t>(row - 1)];
    if (text == heard) {
      continue;
    }
    heard = std::move(text);
    if (!heard.empty()) {
      listener_->line(heard);
      spoke = true;
    }
  }
  if (spoke && ask_again && waiting_ == Waiting::answer) {
    // The question stood as the last line: it is given again below what came after it.
    listener_->waitBegins(TranscriptListener::Wait::answer, prompt_);
    if (!answer_.empty()) {
      listener_->answerEdited(cp437ToUtf8(answer_));
    }
  }
}

void Transcript::show(const TextScreen& screen) {
  if (listener_ != nullptr) {
    speakRows(screen, true);
  }
}

void Transcript::bellRings(const TextScreen& screen) {
  if (listener_ != nullptr) {
    speakRows(screen, true);
    listener_->bellRings();
  }
}

void Transcript::beginWait(const TextScreen& screen, TranscriptListener::Wait wait) {
  if (waiting_ != Waiting::no) {
    endWait(screen, spoken(question_ + answer_));
  }
  follow(screen);
  const CursorPos cursor = screen.getCursor();
  waiting_ = wait == TranscriptListener::Wait::answer ? Waiting::answer : Waiting::key;
  wait_first_row_ = prompt_row_ != 0 && prompt_row_ <= cursor.row ? prompt_row_ : cursor.row;
  wait_last_row_ = cursor.row;
  prompt_row_ = 0;
  question_ = textBeforeCursor(screen, wait_first_row_);
  prompt_ = spoken(question_);
  answer_.clear();
  speakRows(screen, false);
  listener_->waitBegins(wait, prompt_);
}

void Transcript::endWait(const TextScreen& screen, std::string_view line) {
  follow(screen);
  // The wait's rows are heard as they now stand, so they are not read out again.
  const int last_row =
      waiting_ == Waiting::answer ? std::max(screen.getCursor().row, wait_first_row_) : wait_last_row_;
  for (int row = wait_first_row_; row <= last_row; ++row) {
    heard_[static_cast<std::size_t>(row - 1)] = spoken(screen.rowText(row));
  }
  last_wait_row_ = last_row;
  waiting_ = Waiting::no;
  listener_->waitEnds(line);
}

void Transcript::promptBegins(const TextScreen& screen) {
  if (listener_ == nullptr) {
    return;
  }
  follow(screen);
  const CursorPos cursor = screen.getCursor();
  // Past the right edge, the next character goes on the next row. (From the bottom row it scrolls
  // first, and the wait then takes in the row above its prompt as well.)
  prompt_row_ = cursor.column <= TextScreen::kColumns ? cursor.row : std::min(cursor.row + 1, kScrollBottom);
}

void Transcript::answerBegins(const TextScreen& screen) {
  if (listener_ != nullptr) {
    beginWait(screen, TranscriptListener::Wait::answer);
  }
}

void Transcript::answerEdited(std::string_view answer) {
  if (listener_ == nullptr || waiting_ != Waiting::answer || answer == answer_) {
    return;
  }
  answer_ = answer;
  listener_->answerEdited(cp437ToUtf8(answer_));
}

void Transcript::answerEnds(const TextScreen& screen) {
  if (listener_ != nullptr && waiting_ == Waiting::answer) {
    endWait(screen, spoken(question_ + answer_));
  }
}

void Transcript::keyWaitBegins(const TextScreen& screen) {
  if (listener_ != nullptr) {
    beginWait(screen, TranscriptListener::Wait::key);
  }
}

void Transcript::keyWaitEnds(const TextScreen& screen) {
  if (listener_ != nullptr && waiting_ == Waiting::key) {
    endWait(screen, prompt_);
  }
}

void Transcript::appended(const TextScreen& screen, std::string_view text) {
  if (listener_ == nullptr) {
    return;
  }
  follow(screen);
  const std::string line = spoken(text);
  if (!line.empty()) {
    listener_->line(line);
  }
  const int last_row = screen.getCursor().row;
  for (int row = std::clamp(last_wait_row_, 1, last_row); row <= last_row; ++row) {
    heard_[static_cast<std::size_t>(row - 1)] = spoken(screen.rowText(row));
  }
}

}  // namespace vellora
