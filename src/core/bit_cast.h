#pragma once

#include <type_traits>

namespace vellora {

// std::bit_cast, also where the standard library does not have it yet (the browser build's libc++
// 13): the compiler builtin that both GCC and clang build std::bit_cast on.
template <class To, class From>
constexpr To bitCast(const From& from) noexcept {
  static_assert(sizeof(To) == sizeof(From), "bitCast needs types of the same size");
  static_assert(std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>,
                "bitCast copies object representations");
  return __builtin_bit_cast(To, from);
}

}  // namespace vellora
