// The program's looks at its standard handles, each failed once under
// strace (-e inject): a look that cannot tell whether a standard handle is
// open holds nothing open behind it, and a keyboard terminal whose open mode
// cannot be told is not written to. The program's first calls of its own
// are fcntl(0, F_GETFD), fcntl(1, F_GETFD), fcntl(2, F_GETFD) (the closed
// handles held), then, with the keys from the terminal and the output
// redirected, fcntl(0, F_GETFL) (whether the answer can be shown there),
// after the wake pipe's own where it is made without pipe2.
#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/pty_session.h"
#include "support/strace_trace.h"

namespace kelvaro::test {
namespace {

#if defined(__i386__)
constexpr const char* fcntlCall = "fcntl64";
#else
constexpr const char* fcntlCall = "fcntl";
#endif

std::vector<std::string> straceFailing(int use)
{
    return {KELVARO_STRACE,
            "-o",
            "/dev/null",
            "-e",
            std::string("trace=") + fcntlCall,
            "-e",
            std::string("inject=") + fcntlCall + ":error=EIO:when=" + std::to_string(use)};
}

// The program strace started: its one child.
pid_t tracedProgram(pid_t strace)
{
    std::ifstream children("/proc/" + std::to_string(strace) + "/task/" + std::to_string(strace) + "/children");
    pid_t child = -1;
    children >> child;
    return child;
}

// What each open descriptor of the process refers to, by number.
std::vector<std::string> descriptorsOf(pid_t pid)
{
    std::vector<std::string> found;
    const std::string directory = "/proc/" + std::to_string(pid) + "/fd";
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr) return found;
    for (dirent* entry; (entry = ::readdir(listing)) != nullptr;) {
        if (entry->d_name[0] == '.') continue;
        char target[256] = {};
        const ssize_t size = ::readlink((directory + "/" + entry->d_name).c_str(), target, sizeof target - 1);
        found.push_back(std::string(entry->d_name) + " -> " + std::string(target, size > 0 ? std::size_t(size) : 0));
    }
    ::closedir(listing);
    return found;
}

void typeAPass(PtySession& session)
{
    ASSERT_TRUE(session.waitForRow(18, "?"));
    session.type("ACME\r80\r100\r20\r");
    ASSERT_TRUE(session.waitForRow(24, "?"));
    session.type("n\r");
}

// Standard input open, but the look at it fails: the /dev/null opened to
// hold it, had it been closed, takes another number and is closed again.
// While an answer is awaited the program holds its three standard handles
// and the two ends of its wake pipe, nothing else.
TEST(InjectedFcntlFailure, ALookAtAStandardHandleThatFailsLeavesNothingOpenBehindIt)
{
    ASSERT_NE(std::string_view(KELVARO_STRACE), "") << "strace is not installed; the test command installs it";
    SessionOptions options = programOptions();
    options.prefix = straceFailing(1);
    PtySession session{options};
    ASSERT_TRUE(session.waitForRow(18, "?"));
    const pid_t program = tracedProgram(session.pid());
    ASSERT_GT(program, 0) << "strace did not start the program";
    const std::vector<std::string> open = descriptorsOf(program);
    std::ostringstream listing;
    for (const std::string& descriptor : open) listing << descriptor << "\n";
    EXPECT_EQ(open.size(), 5u) << listing.str();
    for (const std::string& descriptor : open)
        EXPECT_EQ(descriptor.find("/dev/null"), std::string::npos) << listing.str();
    typeAPass(session);
    EXPECT_TRUE(session.waitForExit().exitedWith(0));
}

// The keys from the terminal, the output into a file, and the terminal's
// open mode cannot be told: the answers are not shown on the terminal (it
// may be open for reading only), and the file gets the whole run.
TEST(InjectedFcntlFailure, AKeyboardTerminalWhoseOpenModeCannotBeToldIsNotWrittenTo)
{
    ASSERT_NE(std::string_view(KELVARO_STRACE), "") << "strace is not installed; the test command installs it";
    char path[] = "/tmp/kelvaro-open-mode-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // The look at the open mode is the first F_GETFL of standard input: the
    // fourth fcntl where the wake pipe is made by pipe2, later where it gets
    // its flags by fcntl. Counted in a clean run with the same handles.
    int use = 0;
    {
        const std::string trace = scratchPath("open-mode-trace");
        SessionOptions clean = programOptions();
        clean.prefix = straceCommand(trace, fcntlCall);
        clean.stdoutFile = path;
        PtySession session{clean};
        ASSERT_TRUE(session.waitFor([&] { return !(session.settingsNow().c_lflag & ICANON); }, "raw mode"));
        session.type("ACME\r80\r100\r20\rn\r");
        ASSERT_TRUE(session.waitForExit().exitedWith(0));
        use = useNumber(tracedCalls(fileContents(trace)), fcntlCall,
                        [](const std::string& line) { return line.find("(0, F_GETFL") != std::string::npos; });
        std::remove(trace.c_str());
    }
    ASSERT_GT(use, 0) << "the clean run never looks at standard input's open mode";
    SessionOptions options = programOptions();
    options.prefix = straceFailing(use);
    options.stdoutFile = path;
    PtySession session{options};
    ASSERT_TRUE(session.waitFor([&] { return !(session.settingsNow().c_lflag & ICANON); }, "raw mode"));
    session.type("ACME\r80\r100\r20\rn\r");
    const ExitStatus status = session.waitForExit();
    std::ifstream file(path, std::ios::binary);
    const std::string output((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ::unlink(path);
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    EXPECT_EQ(session.output(), "") << "written to the terminal";
    EXPECT_NE(output.find("ACME is, at this time, selling for 80 "), std::string::npos) << output;
    EXPECT_NE(output.find("(Y/N) ?\r\n? n\r\n"), std::string::npos) << output;
}

}  // namespace
}  // namespace kelvaro::test
