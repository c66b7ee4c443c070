#include "lifecycle/program.h"

// The command line is ignored: Kelvaro takes no arguments.
int main() { return kelvaro::runProgram(); }
