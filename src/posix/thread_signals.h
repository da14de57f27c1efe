#pragma once

#include <array>
#include <csignal>

namespace vellora {

// The signals that stop the program with its closing steps: a kill, a hang-up, Ctrl-C.
inline constexpr std::array<int, 3> kStopSignals{SIGTERM, SIGHUP, SIGINT};
// The stop signals as a signal set.
sigset_t stopSignalSet();

// For the program's helper threads (the tone clock, the sound device's opener and the audio thread
// it starts): blocks every asynchronous signal in the calling thread, so that they reach the main
// thread, which waits for input and must be the one they interrupt. Faults stay deliverable.
void blockAsynchronousSignals();

}  // namespace vellora
