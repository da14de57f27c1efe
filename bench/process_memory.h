#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

namespace vellora::bench {

// The most memory `pid` has held so far (VmHWM), in MB; 0 when it cannot be read.
inline double peakRssMb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) {
      return std::stod(line.substr(6)) / 1024.0;
    }
  }
  return 0;
}

}  // namespace vellora::bench
