#pragma once
// Signals by name, for test names and messages: the abbreviation that kill -l
// prints ("HUP", "TSTP"), the real-time ones counted from the nearer end
// ("RTMIN", "RTMIN_1" ... "RTMAX_1", "RTMAX"), and "SIG" with the number for
// one this table does not know. The C library's own lists of names differ
// from one system to the next (sigabbrev_np is glibc's alone), so the table
// is the tests' own.
#include <string>
#include <vector>

namespace kelvaro::test {

std::string signalName(int signal);

// Every signal number a program can be sent: 1 to SIGRTMAX, less those the C
// library keeps for its own use (glibc's 32 and 33, below SIGRTMIN), which
// no program can handle. SIGKILL is left out too: nothing of the program
// runs, the terminal stays as the program had it.
std::vector<int> everySignal();

}  // namespace kelvaro::test
