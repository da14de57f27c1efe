#pragma once

#include <string_view>

namespace vellora {

// Writes all of `bytes` to `fd`, again after an interrupted or partial write. Gives up quietly on
// an error: the callers have nowhere left to report it.
void writeAll(int fd, std::string_view bytes);

}  // namespace vellora
