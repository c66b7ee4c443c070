#include "lifecycle/program.h"

namespace kelvaro {

// Start-up, the dialogue and the shutdown are being put together; until then
// the program ends at once.
int runProgram() { return 0; }

}  // namespace kelvaro
