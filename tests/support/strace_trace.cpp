#include "support/strace_trace.h"

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace kelvaro::test {

std::vector<TracedCall> tracedCalls(const std::string& trace)
{
    std::vector<TracedCall> calls;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t paren = line.find('(');
        if (line.empty() || line[0] == '-' || line[0] == '+' || line[0] == '<' || paren == std::string::npos) continue;
        calls.push_back({line.substr(0, paren), line, line.find("(INJECTED)") != std::string::npos});
    }
    return calls;
}

std::vector<std::string> straceCommand(const std::string& traceFile, const std::string& calls,
                                       const std::string& inject)
{
    std::vector<std::string> command = {KELVARO_STRACE, "-o", traceFile, "-e", "trace=" + calls};
    if (!inject.empty()) {
        command.push_back("-e");
        command.push_back("inject=" + inject);
    }
    return command;
}

int useNumber(const std::vector<TracedCall>& calls, std::string_view name,
              const std::function<bool(const std::string& line)>& chosen)
{
    int number = 0;
    for (const TracedCall& call : calls) {
        if (call.name != name) continue;
        ++number;
        if (chosen(call.line)) return number;
    }
    return 0;
}

std::string fileContents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

std::string scratchPath(const std::string& what)
{
    static std::atomic<int> serial{0};
    return ::testing::TempDir() + "kelvaro-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + "-" + what;
}

}  // namespace kelvaro::test
