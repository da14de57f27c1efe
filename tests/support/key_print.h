/*
 * Turns keys, modifiers and presses into short text, so that a failed comparison shows "chr 65
 * 'A'" instead of raw bytes. keyName() builds the text of a key, and its PrintTo() overload
 * streams it. The overload for presses puts modifierNames() between the key's number and the
 * optional parts. Everything is inline, so several test sources can include the header.
 */
#pragma once

#include <array>
#include <cstddef>
#include <ostream>
#include <string>

#include "keyboard/keys.h"
#include "keyboard/pc_keyboard.h"

namespace vellora {

// Keys as failure messages show them: "chr 65 'A'", "home", "function 5". Found by GoogleTest
// through the argument's namespace.
inline std::string keyName(const Key& key) {
  // Indexed by the numeric value of KeyKind, so the names must stand in the enum's order. A
  // swapped pair would still compile and print the wrong name.
  static constexpr std::array<const char*, 25> kKinds = {"chr",          "enter",
                                                         "backspace",    "del",
                                                         "insert",       "home",
                                                         "end",          "left",
                                                         "right",        "up",
                                                         "down",         "pageUp",
                                                         "pageDown",     "ctrlLeft",
                                                         "ctrlRight",    "ctrlEnd",
                                                         "ctrlHome",     "ctrlPageUp",
                                                         "ctrlPageDown", "shiftTab",
                                                         "function",     "modifiedFunction",
                                                         "alt",          "unknown",
                                                         "endOfInput"};
  // Checks the count and not the order, and relies on endOfInput being the last kind.
  static_assert(static_cast<std::size_t>(KeyKind::endOfInput) + 1 == kKinds.size(), "a name for every kind");
  const auto kind = static_cast<std::size_t>(key.kind);
  // A value past the table, such as 25, prints as "kind 25" rather than reading beyond the end.
  std::string name = kind < kKinds.size() ? kKinds[kind] : "kind " + std::to_string(kind);
  switch (key.kind) {
    case KeyKind::character:
      name += " " + std::to_string(key.code);
      // Only printable ASCII is quoted: code 13 stays "chr 13", so control bytes do not reach the
      // output.
      if (key.code >= ' ' && key.code < 0x7F) {
        name += std::string(" '") + static_cast<char>(key.code) + "'";
      }
      break;
    case KeyKind::function:
    case KeyKind::modifiedFunction:
      name += " " + std::to_string(key.code);
      break;
    case KeyKind::alt:
      name += std::string(" '") + static_cast<char>(key.code) + "'";
      break;
    default:
      // A code is unexpected on these kinds, but without it two unequal keys could print alike.
      if (key.code != 0) {
        name += " code " + std::to_string(key.code);
      }
      break;
  }
  return name;
}

inline void PrintTo(const Key& key, std::ostream* os) {
  *os << keyName(key);
}

// Modifiers as " +shift +ctrl", and presses as "PcKey 29 +ctrl text \"a\" repeat", the key by its
// number in PcKey.
inline std::string modifierNames(const PcModifiers& modifiers) {
  return std::string(modifiers.shift ? " +shift" : "") + (modifiers.ctrl ? " +ctrl" : "") +
         (modifiers.alt ? " +alt" : "");
}

inline void PrintTo(const PcPress& press, std::ostream* os) {
  *os << "PcKey " << static_cast<int>(press.key) << modifierNames(press.modifiers);
  if (!press.text.empty()) {
    *os << " text \"" << press.text << '"';
  }
  if (press.repeat) {
    *os << " repeat";
  }
}

}  // namespace vellora
