#pragma once
// The program under strace: the command that starts it so, with one kind of
// call failing, and the trace it leaves, read back call by call.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::test {

// One call of a trace, as strace prints it.
struct TracedCall {
    std::string name;  // as strace knows it: openat for open, rt_sigaction for sigaction
    std::string line;
    bool injected = false;  // strace made it fail
};

// Every call of a trace, in order; strace's lines about signals and exits,
// and the resumption of a call it printed in two parts, are left out.
std::vector<TracedCall> tracedCalls(const std::string& trace);

// strace with its lines for the calls named (a list as for -e trace) going
// to traceFile, and inject, if not empty, as its -e inject; to be followed
// by the program on its command line.
std::vector<std::string> straceCommand(const std::string& traceFile, const std::string& calls,
                                       const std::string& inject = "");

// The number, counted from 1 as strace's when= counts it, among all calls
// named `name` (the loader's too), of the first one whose line satisfies
// `chosen`; 0 when none does.
int useNumber(const std::vector<TracedCall>& calls, std::string_view name,
              const std::function<bool(const std::string& line)>& chosen);

// The file's bytes; empty when it cannot be read.
std::string fileContents(const std::string& path);

// A path in the test's temporary folder that no other run uses.
std::string scratchPath(const std::string& what);

}  // namespace kelvaro::test
