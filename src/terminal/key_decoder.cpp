#include "terminal/key_decoder.h"

#include <cwchar>
#include <utility>

#include "text/cp437.h"
#include "text/utf8.h"

namespace vellora::terminal {
namespace {

constexpr std::uint8_t kEsc = 27;

bool isLetterOrDigit(int ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

// The control sequence syntax: parameter and intermediate bytes 0x20-0x3F, a final byte 0x40-0x7E.
bool isFinalByte(int ch) {
  return ch >= 0x40 && ch <= 0x7E;
}
bool isSequenceByte(int ch) {
  return ch >= 0x20 && ch <= 0x7E;
}

}  // namespace

KeyDecoder::KeyDecoder(std::unordered_map<int, Key> key_codes) : key_codes_(std::move(key_codes)) {}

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

std::optional<Key> KeyDecoder::take() {
  if (keys_.empty()) {
    return std::nullopt;
  }
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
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

void KeyDecoder::emit(Key key) {
  keys_.push_back(key);
  state_ = State::idle;
}

void KeyDecoder::waitFor(State state, Time last_item, std::chrono::milliseconds gap) {
  state_ = state;
  deadline_ = last_item + gap;
}

Key KeyDecoder::keyForCode(int code) const {
  const auto it = key_codes_.find(code);
  return it == key_codes_.end() ? Key::of(KeyKind::unknown) : it->second;
}

void KeyDecoder::startKey(RawInput item, Time now) {
  if (item.kind == RawInput::Kind::keyCode) {
    emit(keyForCode(item.value));
    return;
  }
  const int ch = item.value;
  if (ch == kEsc) {
    // Only what arrived together with the Esc can belong to it (see the class comment).
    waitFor(State::escape, now, std::chrono::milliseconds(0));
  } else if (ch == 127 || ch == 8) {
    emit(Key::of(KeyKind::backspace));
  } else if (ch < 0x80) {
    emit(Key::chr(static_cast<std::uint8_t>(ch)));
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
        // Esc before a whole sequence is Alt with that key; only function keys have Alt forms.
        const Key key = keyForCode(ch);
        const bool function = key.kind == KeyKind::function || key.kind == KeyKind::modifiedFunction;
        emit(function ? Key::of(KeyKind::modifiedFunction, key.code) : Key::of(KeyKind::unknown));
      } else if (ch == '[') {
        waitFor(State::sequenceStart, now, kSequenceGap);
      } else if (ch == 'O') {
        ss3_parameters_ = false;
        waitFor(State::ss3, now, kSequenceGap);
      } else if (ch == kEsc) {
        emit(Key::chr(kEsc));
        return false;
      } else if (ch >= 0x80) {
        multibyte_[0] = static_cast<char>(ch);
        multibyte_length_ = 1;
        multibyte_after_escape_ = true;
        checkMultibyte(now);
      } else if (isLetterOrDigit(ch)) {
        emit(Key::of(KeyKind::alt, static_cast<std::uint8_t>(ch)));
      } else {
        emit(Key::of(KeyKind::unknown));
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
        emit(Key::of(KeyKind::unknown));
        return false;
      }
      // '$' ends rxvt's shifted editing keys. However long the sequence, it is swallowed up to its
      // final byte: none of it may be typed.
      if (isFinalByte(ch) || ch == '$') {
        emit(Key::of(KeyKind::unknown));
      } else {
        waitFor(State::sequence, now, kSequenceGap);
      }
      return true;
    case State::linuxFunction:
      // Esc [ [ and one letter.
      emit(Key::of(KeyKind::unknown));
      return !is_key && isFinalByte(ch);
    case State::ss3:
      // Optional digits, then one final byte.
      if (is_key || !isSequenceByte(ch)) {
        endPending(Cut::interruption);
        return false;
      }
      if (isFinalByte(ch)) {
        emit(Key::of(KeyKind::unknown));
      } else {
        ss3_parameters_ = true;
        waitFor(State::ss3, now, kSequenceGap);
      }
      return true;
    case State::multibyte:
      // Only a continuation byte can continue the character; anything else ends it unfinished
      // and is the next key.
      if (is_key || !utf8::isContinuation(static_cast<char>(ch))) {
        emit(Key::of(KeyKind::unknown));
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
      emit(Key::of(KeyKind::unknown));
    } else {
      waitFor(State::multibyte, now, kSequenceGap);
    }
    return;
  }
  if (result == static_cast<std::size_t>(-1) || multibyte_after_escape_) {
    emit(Key::of(KeyKind::unknown));
    return;
  }
  const std::optional<std::uint8_t> code = unicodeToCp437(static_cast<char32_t>(wide));
  emit(code ? Key::chr(*code) : Key::of(KeyKind::unknown));
}

void KeyDecoder::endPending(Cut cut) {
  switch (state_) {
    case State::idle:
      return;
    case State::escape:
      emit(Key::chr(kEsc));
      return;
    case State::ss3:
      // Esc O with nothing after it is Alt-O. (After a timeout even with digits swallowed: the
      // terminal's own sequences never stop there.)
      emit(cut == Cut::timeout || !ss3_parameters_ ? Key::of(KeyKind::alt, 'O') : Key::of(KeyKind::unknown));
      return;
    case State::sequenceStart:
    case State::sequence:
    case State::linuxFunction:
    case State::multibyte:
      emit(Key::of(KeyKind::unknown));
      return;
  }
}

}  // namespace vellora::terminal
