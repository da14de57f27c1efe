#pragma once

namespace vellora {

// For the program's helper threads (the tone clock, the sound device's opener and the audio thread
// it starts): blocks every asynchronous signal in the calling thread, so that they reach the main
// thread, which waits for input and must be the one they interrupt. Faults stay deliverable.
void blockAsynchronousSignals();

}  // namespace vellora
