#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>

#include "terminal/keystroke.h"

namespace vellora::terminal {

// One item of terminal input as the terminal library hands it over: a byte that it passed through,
// or the code of a key whose whole sequence it recognised.
struct RawInput {
  enum class Kind : std::uint8_t { byte, keyCode };
  Kind kind = Kind::byte;
  int value = 0;

  static constexpr RawInput byte(std::uint8_t b) { return RawInput{Kind::byte, b}; }
  static constexpr RawInput keyCode(int code) { return RawInput{Kind::keyCode, code}; }
  friend bool operator==(const RawInput&, const RawInput&) = default;
};

// Turns raw terminal input into keystrokes: which key was pressed with which modifiers, or which
// character was typed. The terminal library decodes the sequences it knows; what is left comes here:
// a lone Esc told from the start of a sequence, characters of the locale's multibyte encoding put
// together, the sequences nobody knows swallowed whole as one unknown keystroke, and key codes
// mapped to keystrokes. Time is passed in, never read from a clock, so the decisions that depend on
// it are made the same way every time.
//
// What arrived together is what the reader pushes between two calls of `expire`: it calls that
// only when it has found nothing more to read. The reader may take its time between two items
// that arrived together, so a key begun ends by time only in `expire`, never because an item was
// pushed later than another. The terminal library hands back the Esc of a sequence it does not
// know at once, with the rest following; a lone Esc only after its own delay. So an Esc with
// nothing pushed after it before `expire` is the Esc key, and the bytes of one sequence or
// character arrive with gaps shorter than `kSequenceGap`.
class KeyDecoder {
 public:
  using Time = std::chrono::steady_clock::time_point;
  // Short enough that a swallowed sequence or a broken character ends at once for the user, long
  // enough for the bytes of one key, which a terminal sends together.
  static constexpr std::chrono::milliseconds kSequenceGap{25};

  // `key_codes`: the keystroke that each key code of the terminal library stands for; any other code
  // is an unknown one.
  explicit KeyDecoder(std::unordered_map<int, Keystroke> key_codes = {});

  // `item` was read at `now`; times never go back. It belongs to the key begun if it can, however
  // late it is read: the reader calls `expire` before it pushes what came after a wait.
  void push(RawInput item, Time now);
  // Nothing more has arrived up to `now` (the reader has read everything there was): a lone Esc
  // ends, and a key that waits for more ends if its time is up.
  void expire(Time now);
  // Something that is not input came between (a window change): a key that waits for more ends
  // as it would if another key had come instead.
  void interrupt();

  // The next whole keystroke, in the order typed.
  std::optional<Keystroke> take();
  bool keyReady() const { return !keys_.empty(); }
  // While a key waits for more input: the time at which it ends without it. None otherwise.
  std::optional<Time> deadline() const;
  // Forgets the keys decoded and the one begun.
  void clear();

 private:
  enum class State : std::uint8_t {
    idle,
    escape,         // after Esc
    sequenceStart,  // after Esc [
    sequence,       // inside Esc [ ..., before its final byte
    linuxFunction,  // after Esc [ [ (the Linux console's function keys)
    ss3,            // after Esc O
    multibyte,      // inside a multibyte character
  };
  // How a key that waits for more ends when more does not come.
  enum class Cut : std::uint8_t { timeout, interruption };

  // Consumes `item` in the current state; false when it is not part of the key begun, which has
  // then ended and leaves the item to be decoded afresh.
  bool consume(RawInput item, Time now);
  void startKey(RawInput item, Time now);
  void checkMultibyte(Time now);
  void endPending(Cut cut);
  void emit(Keystroke keystroke);
  void waitFor(State state, Time last_item, std::chrono::milliseconds gap);
  Keystroke keystrokeForCode(int code) const;

  std::unordered_map<int, Keystroke> key_codes_;
  std::deque<Keystroke> keys_;
  State state_ = State::idle;
  Time deadline_{};
  // Whether bytes between Esc O and its final byte have been swallowed.
  bool ss3_parameters_ = false;
  // The multibyte character put together so far, and whether it follows an Esc (Alt with a
  // character beyond ASCII, which is swallowed whole and refused).
  std::array<char, 8> multibyte_{};
  std::size_t multibyte_length_ = 0;
  bool multibyte_after_escape_ = false;
};

}  // namespace vellora::terminal
