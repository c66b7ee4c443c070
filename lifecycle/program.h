#pragma once

namespace kelvaro {

// The whole run: start-up, the dialogue, and the shutdown of whichever end
// came. Returns the exit code (always 0 for the program's own ends).
int runProgram();

}  // namespace kelvaro
