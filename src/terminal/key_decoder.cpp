#include "terminal/key_decoder.h"

#include <cwchar>
#include <utility>

#include "text/utf8.h"

namespace vellora::terminal {
namespace {

constexpr std::uint8_t kEsc = 27;

// Esc and a letter or a digit: Alt with the key that types it.
Keystroke altWith(int ch) {
  return Keystroke::typed(static_cast<char32_t>(ch), {.alt = true});
}

// The control sequence syntax: parameter and intermediate bytes 0x20-0x3F, a final byte 0x40-0x7E.
bool isFinalByte(int ch) {
  return ch >= 0x40 && ch <= 0x7E;
}
bool isSequenceByte(int ch) {
  return ch >= 0x20 && ch <= 0x7E;
}

}  // namespace

KeyDecoder::KeyDecoder(std::unordered_map<int, Keystroke> key_codes) : key_codes_(std::move(key_codes)) {}

void KeyDecoder::push(RawInput item, Time now) {
  if (state_ == State::idle || !consume(item, now)) {
    startKey(item, now);
  }
}

void KeyDecoder::expire(Time now) {
  if (state_ != State::idle && now >= deadline_) {
    endPending(Cut::timeout);
  }
}

void KeyDecoder::interrupt() {
  if (state_ != State::idle) {
    endPending(Cut::interruption);
  }
}

std::optional<Keystroke> KeyDecoder::take() {
  if (keys_.empty()) {
    return std::nullopt;
  }
  const Keystroke keystroke = keys_.front();
  keys_.pop_front();
  return keystroke;
}

std::optional<KeyDecoder::Time> KeyDecoder::deadline() const {
  if (state_ == State::idle) {
    return std::nullopt;
  }
  return deadline_;
}

void KeyDecoder::clear() {
  keys_.clear();
  state_ = State::idle;
  ss3_parameters_ = false;
  multibyte_length_ = 0;
}

void KeyDecoder::emit(Keystroke keystroke) {
  keys_.push_back(keystroke);
  state_ = State::idle;
}

void KeyDecoder::waitFor(State state, Time last_item, std::chrono::milliseconds gap) {
  state_ = state;
  deadline_ = last_item + gap;
}

Keystroke KeyDecoder::keystrokeForCode(int code) const {
  const auto it = key_codes_.find(code);
  return it == key_codes_.end() ? Keystroke::unknown() : it->second;
}

void KeyDecoder::startKey(RawInput item, Time now) {
  if (item.kind == RawInput::Kind::keyCode) {
    emit(keystrokeForCode(item.value));
    return;
  }
  const int ch = item.value;
  if (ch == kEsc) {
    // Only what arrived together with the Esc can belong to it (see the class comment).
    waitFor(State::escape, now, std::chrono::milliseconds(0));
  } else if (ch < 0x80) {
    emit(keystrokeOfByte(static_cast<std::uint8_t>(ch)));
  } else {
    multibyte_[0] = static_cast<char>(ch);
    multibyte_length_ = 1;
    multibyte_after_escape_ = false;
    checkMultibyte(now);
  }
}

bool KeyDecoder::consume(RawInput item, Time now) {
  const bool is_key = item.kind == RawInput::Kind::keyCode;
  const int ch = item.value;
  switch (state_) {
    case State::idle:
      return false;
    case State::escape:
      if (is_key) {
        // Esc before a whole sequence is Alt with that key. A code that types a character is no key
        // to hold Alt with.
        Keystroke keystroke = keystrokeForCode(ch);
        keystroke.modifiers.alt = true;
        emit(keystroke.key != PcKey::none ? keystroke : Keystroke::unknown());
      } else if (ch == '[') {
        waitFor(State::sequenceStart, now, kSequenceGap);
      } else if (ch == 'O') {
        ss3_parameters_ = false;
        waitFor(State::ss3, now, kSequenceGap);
      } else if (ch == kEsc) {
        emit(keystrokeOfByte(kEsc));
        return false;
      } else if (ch >= 0x80) {
        multibyte_[0] = static_cast<char>(ch);
        multibyte_length_ = 1;
        multibyte_after_escape_ = true;
        checkMultibyte(now);
      } else if (PcKeyboard::isLetterOrDigit(static_cast<char32_t>(ch))) {
        emit(altWith(ch));
      } else {
        // Terminals send Alt with a letter or a digit so; anything else after an Esc is taken for a
        // sequence nobody knows.
        emit(Keystroke::unknown());
      }
      return true;
    case State::sequenceStart:
      if (!is_key && ch == '[') {
        waitFor(State::linuxFunction, now, kSequenceGap);
        return true;
      }
      state_ = State::sequence;
      [[fallthrough]];
    case State::sequence:
      // A byte that cannot belong to a sequence ends it and is the next key.
      if (is_key || !isSequenceByte(ch)) {
        emit(Keystroke::unknown());
        return false;
      }
      // '$' ends rxvt's shifted editing keys. However long the sequence, it is swallowed up to its
      // final byte: none of it may be typed.
      if (isFinalByte(ch) || ch == '$') {
        emit(Keystroke::unknown());
      } else {
        waitFor(State::sequence, now, kSequenceGap);
      }
      return true;
    case State::linuxFunction:
      // Esc [ [ and one letter.
      emit(Keystroke::unknown());
      return !is_key && isFinalByte(ch);
    case State::ss3:
      // Optional digits, then one final byte.
      if (is_key || !isSequenceByte(ch)) {
        endPending(Cut::interruption);
        return false;
      }
      if (isFinalByte(ch)) {
        emit(Keystroke::unknown());
      } else {
        ss3_parameters_ = true;
        waitFor(State::ss3, now, kSequenceGap);
      }
      return true;
    case State::multibyte:
      // Only a continuation byte can continue the character; anything else ends it unfinished
      // and is the next key.
      if (is_key || !utf8::isContinuation(static_cast<char>(ch))) {
        emit(Keystroke::unknown());
        return false;
      }
      multibyte_[multibyte_length_++] = static_cast<char>(ch);
      checkMultibyte(now);
      return true;
  }
  return false;
}

// Looks at the bytes of the multibyte character so far: a whole character is its key, a broken one
// an unknown key, and an incomplete one waits for its next byte.
void KeyDecoder::checkMultibyte(Time now) {
  std::mbstate_t state{};
  wchar_t wide = 0;
  const std::size_t result = std::mbrtowc(&wide, multibyte_.data(), multibyte_length_, &state);
  if (result == static_cast<std::size_t>(-2)) {
    if (multibyte_length_ == multibyte_.size()) {
      emit(Keystroke::unknown());
    } else {
      waitFor(State::multibyte, now, kSequenceGap);
    }
    return;
  }
  if (result == static_cast<std::size_t>(-1) || multibyte_after_escape_) {
    emit(Keystroke::unknown());
    return;
  }
  emit(Keystroke::typed(static_cast<char32_t>(wide)));
}

void KeyDecoder::endPending(Cut cut) {
  switch (state_) {
    case State::idle:
      return;
    case State::escape:
      emit(keystrokeOfByte(kEsc));
      return;
    case State::ss3:
      // Esc O with nothing after it is Alt-O. (After a timeout even with digits swallowed: the
      // terminal's own sequences never stop there.)
      emit(cut == Cut::timeout || !ss3_parameters_ ? altWith('O') : Keystroke::unknown());
      return;
    case State::sequenceStart:
    case State::sequence:
    case State::linuxFunction:
    case State::multibyte:
      emit(Keystroke::unknown());
      return;
  }
}

}  // namespace vellora::terminal
