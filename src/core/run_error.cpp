#include "core/run_error.h"

#include <string_view>

namespace vellora {

CallSite CallSite::from(const std::source_location& where) noexcept {
  // FNV-1a over the file name, mixed with the line and column: stable for a given build and
  // different for the call sites that matter.
  std::uint32_t hash = 2166136261u;
  for (const char c : std::string_view(where.file_name())) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  }
  hash ^= where.line() * 2654435761u;
  hash ^= where.column() << 7;
  hash ^= hash >> 16;
  return CallSite{0x1F2Au, static_cast<std::uint16_t>(hash)};
}

const char* RunError::what() const noexcept {
  return isBreak() ? "break" : "run-time error";
}

}  // namespace vellora
