#pragma once

#include <sstream>
#include <string>
#include <utility>

namespace vellora::harness {

// Whether a wait or a comparison held, and when it did not, what was seen instead: a message for
// whoever reads the failure.
class Outcome {
 public:
  static Outcome success() { return Outcome(true, {}); }
  static Outcome failure(std::string message) { return Outcome(false, std::move(message)); }

  explicit operator bool() const { return ok_; }
  const std::string& message() const { return message_; }

  template <typename T>
  Outcome& operator<<(const T& more) {
    std::ostringstream out;
    out << more;
    message_ += out.str();
    return *this;
  }

 private:
  Outcome(bool ok, std::string message) : ok_(ok), message_(std::move(message)) {}
  bool ok_;
  std::string message_;
};

}  // namespace vellora::harness
