#pragma once

#include "program/audio.h"
#include "program/native_front_end.h"

namespace vellora {

// The backends the executable was built with.
struct Backends {
  FrontEndFactory front_end;
  ToneOutputFactory tone_output;
};

// The program: start-up, the game, and whichever ending it comes to. Returns the exit status:
// 0 after a normal end, 1 after a fatal error or a start-up failure, 130 after a break,
// 128 + the signal's number when stopped from outside, 255 after a low-level failure.
int runProgram(int argc, char** argv, const Backends& backends);

}  // namespace vellora
