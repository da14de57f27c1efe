// The executable: the runner with every backend it is built with.
#include "runner/front_ends.h"
#include "runner/program.h"

int main(int argc, char** argv) {
  return vellora::runProgram(argc, argv, vellora::nativeBackends());
}
