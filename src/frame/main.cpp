/*
 * Runs the whole program and hands its result back as the exit status.
 */
#include "frame/program.h"

int main() {
  return vellora::runProgram();
}
