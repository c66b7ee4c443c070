#pragma once
// Signals by name, for test names and messages: the abbreviation that kill -l
// prints ("HUP", "TSTP"), the real-time ones counted from the nearer end
// ("RTMIN", "RTMIN_1" ... "RTMAX_1", "RTMAX"), and "SIG" with the number for
// one this table does not know. The C library's own lists of names differ
// from one system to the next (sigabbrev_np is glibc's alone), so the table
// is the tests' own.
#include <string>

namespace kelvaro::test {

std::string signalName(int signal);

}  // namespace kelvaro::test
