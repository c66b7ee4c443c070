#pragma once

namespace kelvaro {

// The whole run: start-up, the dialogue, and the shutdown of whichever end
// came. Returns the exit status: 0 for the normal end, 1 for an error report,
// a failed write or the terminal gone, 130 for a break.
int runProgram();

}  // namespace kelvaro
