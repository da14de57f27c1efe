#pragma once

#include "runner/front_ends.h"

namespace vellora {

// The program: start-up, the game, and whichever ending it comes to. Returns the exit status:
// 0 after a normal end, 1 after a fatal error or a start-up failure, 130 after a break,
// 128 + the signal's number when stopped from outside, 255 after a low-level failure.
int runProgram(int argc, char** argv, const Backends& backends);

}  // namespace vellora
