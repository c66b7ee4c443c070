// Each failure of the system ends the run with its own line on standard
// error, status 1 and the terminal given back: the keyboard that can no
// longer be read, signal handlers that cannot be installed, a standard
// handle that cannot be asked whether it is a terminal, and the display's
// restore after a failed write. Each failure is made by strace, at the one
// call it concerns, found in the trace of a clean run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/pty_session.h"
#include "support/strace_trace.h"

namespace kelvaro::test {
namespace {

struct ErrorName {
    int number;
    const char* name;
};

// The failures a call may meet, as strace names them.
constexpr ErrorName errorNames[] = {{ENOMEM, "ENOMEM"}, {EBADF, "EBADF"},   {EINVAL, "EINVAL"}, {EFAULT, "EFAULT"},
                                    {EIO, "EIO"},       {ENOSPC, "ENOSPC"}, {EACCES, "EACCES"}, {EISDIR, "EISDIR"}};

std::string errorName(int error)
{
    for (const ErrorName& e : errorNames)
        if (e.number == error) return e.name;
    return "?";
}

std::string injection(const std::string& call, int error, int use)
{
    return call + ":error=" + errorName(error) + ":when=" + std::to_string(use);
}

// "kelvaro: what: reason", a line of its own; nothing for no what.
std::string lineFor(std::string_view what, int error)
{
    if (what.empty()) return "";
    return "kelvaro: " + std::string(what) + ": " + std::strerror(error) + "\n";
}

// The program on an 80 x 25 pseudo-terminal under strace, its standard error
// into a file of its own.
class TracedSession {
public:
    TracedSession(const std::string& calls, const std::string& inject = "")
        : traceFile_(scratchPath("trace")), stderrFile_(scratchPath("stderr")), session_(options(calls, inject))
    {}
    ~TracedSession()
    {
        std::remove(traceFile_.c_str());
        std::remove(stderrFile_.c_str());
    }
    TracedSession(const TracedSession&) = delete;
    TracedSession& operator=(const TracedSession&) = delete;

    PtySession& session() { return session_; }
    std::string standardError() const { return fileContents(stderrFile_); }
    // Complete once the program has ended.
    std::vector<TracedCall> calls() const { return tracedCalls(fileContents(traceFile_)); }

private:
    SessionOptions options(const std::string& calls, const std::string& inject) const
    {
        SessionOptions options = programOptions();
        options.prefix = straceCommand(traceFile_, calls, inject);
        options.stderrFile = stderrFile_;
        // A clean run counts the calls up to the one to fail: a terminal that
        // answers the questions at start in one read or in two, as the
        // machine's load has it, would shift the count. One that never
        // answers makes the same calls in every run.
        options.answers = TerminalAnswers::never;
        return options;
    }

    std::string traceFile_;
    std::string stderrFile_;
    PtySession session_;
};

bool questionOnRow(const PtySession& s, int row)
{
    return s.row(row) == "?" && s.cursorLine() == row && s.cursorColumn() == 3;
}

// One pass, each answer typed once its question is shown, until the program
// ends (early, when a failure ends it).
void typeAPass(PtySession& session)
{
    struct Step {
        int row;
        const char* answer;
    };
    for (const Step& step : {Step{18, "ACME\r"}, Step{20, "80\r"}, Step{22, "100\r"}, Step{24, "20\r"}}) {
        if (!session.waitFor([&] { return questionOnRow(session, step.row); }, "the question")) return;
        session.type(step.answer);
    }
    if (session.waitFor([&] { return session.row(23).find("(Y/N) ?") != std::string::npos; }, "the repeat question"))
        session.type("n\r");
}

// The calls of a clean pass under strace.
std::vector<TracedCall> cleanPass(const std::string& calls)
{
    TracedSession clean(calls);
    typeAPass(clean.session());
    const ExitStatus status = clean.session().waitForExit();
    EXPECT_TRUE(status.exitedWith(0)) << "the clean run: " << status.describe();
    return clean.calls();
}

// The terminal as the program found it: its settings, the cursor shown in
// the terminal's own shape, and the whole screen to scroll, so that what the
// shell writes on the bottom row scrolls everything up. Checked last: it
// writes on the screen.
void expectTerminalGivenBack(PtySession& session)
{
    EXPECT_TRUE(sameSettings(session.settingsNow(), session.settingsAtStart())) << "the settings are not as found";
    EXPECT_TRUE(session.cursorVisible()) << "the cursor is hidden";
    EXPECT_EQ(session.screen().cursorShape(), TerminalCursorShape::block) << "the cursor keeps the program's shape";
    session.writeAsTheNextProgram("\x1b[25Hnext\n");
    EXPECT_EQ(session.row(24), "next") << "the scroll region is not the whole screen";
}

// ---- the keyboard that can no longer be read ----

struct KeyboardFailure {
    const char* call;  // the keyboard's wait (poll) or its read
    int error;
    const char* said;  // after "kelvaro: ", with the reason; "" for nothing
};

void PrintTo(const KeyboardFailure& f, std::ostream* out) { *out << f.call << " " << errorName(f.error); }

class KeyboardFailureTest : public ::testing::TestWithParam<KeyboardFailure> {};

// The wait for the first answer, or the read of its first keys, fails: the
// run ends with status 1 and the terminal given back, and says why, unless
// the terminal hung up (a read's EIO: there is nobody left to tell). A wait
// that fails is never a hang-up, which poll reports as something to read.
TEST_P(KeyboardFailureTest, EndsSayingWhy)
{
    const KeyboardFailure& f = GetParam();
    ASSERT_NE(std::string_view(KELVARO_STRACE), "") << "strace is not installed; the test command installs it";
    const std::string call = f.call;
    const int use = useNumber(cleanPass("poll,read"), call, [&](const std::string& line) {
        return call == "poll" ? line.starts_with("poll([{fd=0, events=POLLIN}, {fd=") &&
                                    line.find("], 2, -1)") != std::string::npos
                              : line.starts_with("read(0,");
    });
    ASSERT_GT(use, 0) << "the clean run makes no such " << call << " call";

    TracedSession run("poll,read", injection(call, f.error, use));
    PtySession& session = run.session();
    // The answer's first keys: read when the wait has not failed already.
    if (session.waitFor([&] { return questionOnRow(session, 18); }, "the first question")) session.type("AC");
    const ExitStatus status = session.waitForExit();
    EXPECT_TRUE(status.exitedWith(1)) << status.describe();
    EXPECT_EQ(run.standardError(), lineFor(f.said, f.error));
    EXPECT_EQ(session.row(17), "  Enter name or symbol of stock") << session.text();
    expectTerminalGivenBack(session);
}

std::vector<KeyboardFailure> keyboardFailures()
{
    std::vector<KeyboardFailure> failures;
    for (const char* call : {"poll", "read"})
        for (int error : {ENOMEM, EBADF, EINVAL, EFAULT, EIO}) {
            const bool hangUp = std::string_view(call) == "read" && error == EIO;
            failures.push_back({call, error, hangUp ? "" : "read error"});
        }
    return failures;
}

INSTANTIATE_TEST_SUITE_P(Calls, KeyboardFailureTest, ::testing::ValuesIn(keyboardFailures()),
                         [](const ::testing::TestParamInfo<KeyboardFailure>& info) {
                             return std::string(info.param.call) + "_" + errorName(info.param.error);
                         });

// ---- signal handlers that cannot be installed ----

// Which of the start's sigaction calls fails: each signal whose default ends
// or stops the program is asked how the program was started with it (an
// ignored one stays ignored), then given its handler; a fault's handler is
// set without asking.
enum class HandlerCall { firstQuestion, firstHandler, faultHandler, last };

struct HandlerFailure {
    const char* name;
    HandlerCall call;
    int error;
    // The run ends at start. Else the failure is a question's EINVAL, which
    // is the C library's answer for a number it keeps for itself (glibc's 32
    // and 33): that one is left alone, and the run goes on.
    bool ends;
};

void PrintTo(const HandlerFailure& f, std::ostream* out) { *out << f.name << " " << errorName(f.error); }

// The second argument of a traced sigaction: NULL for a question.
std::string_view newAction(std::string_view line)
{
    const std::size_t comma = line.find(", ");
    return comma == std::string_view::npos ? std::string_view() : line.substr(comma + 2);
}

int handlerCallUse(const std::vector<TracedCall>& calls, HandlerCall which)
{
    constexpr std::string_view name = "rt_sigaction";
    switch (which) {
    case HandlerCall::firstQuestion:
        return useNumber(calls, name, [](const std::string& line) { return newAction(line).starts_with("NULL"); });
    case HandlerCall::firstHandler:
        return useNumber(calls, name, [](const std::string& line) { return newAction(line).starts_with("{"); });
    case HandlerCall::faultHandler:
        return useNumber(calls, name,
                         [](const std::string& line) { return line.starts_with("rt_sigaction(SIGSEGV, {"); });
    case HandlerCall::last:
        return static_cast<int>(
            std::count_if(calls.begin(), calls.end(), [&](const TracedCall& call) { return call.name == name; }));
    }
    return 0;
}

class HandlerFailureTest : public ::testing::TestWithParam<HandlerFailure> {};

// A handler missing would leave the terminal raw after a signal from
// outside, so the program does not begin: it says why and ends with status
// 1, before it has taken the terminal or drawn anything.
TEST_P(HandlerFailureTest, AFailedCallAtStart)
{
    const HandlerFailure& f = GetParam();
    ASSERT_NE(std::string_view(KELVARO_STRACE), "") << "strace is not installed; the test command installs it";
    const int use = handlerCallUse(cleanPass("rt_sigaction"), f.call);
    ASSERT_GT(use, 0) << "the clean run makes no such call";

    TracedSession run("rt_sigaction", injection("rt_sigaction", f.error, use));
    PtySession& session = run.session();
    if (!f.ends) {
        typeAPass(session);
        EXPECT_TRUE(session.waitForExit().exitedWith(0));
        EXPECT_EQ(run.standardError(), "");
        return;
    }
    const ExitStatus status = session.waitForExit();
    EXPECT_TRUE(status.exitedWith(1)) << status.describe();
    EXPECT_EQ(run.standardError(), lineFor("cannot install signal handlers", f.error));
    EXPECT_EQ(session.output(), "") << "drew on the terminal";
    EXPECT_TRUE(sameSettings(session.settingsNow(), session.settingsAtStart())) << "the settings are not as found";
}

std::vector<HandlerFailure> handlerFailures()
{
    std::vector<HandlerFailure> failures;
    for (int error : {EINVAL, EFAULT, ENOMEM}) {
        failures.push_back({"FirstQuestion", HandlerCall::firstQuestion, error, error != EINVAL});
        failures.push_back({"FirstHandler", HandlerCall::firstHandler, error, true});
        failures.push_back({"FaultHandler", HandlerCall::faultHandler, error, true});
        failures.push_back({"Last", HandlerCall::last, error, true});
    }
    return failures;
}

INSTANTIATE_TEST_SUITE_P(Calls, HandlerFailureTest, ::testing::ValuesIn(handlerFailures()),
                         [](const ::testing::TestParamInfo<HandlerFailure>& info) {
                             return std::string(info.param.name) + "_" + errorName(info.param.error);
                         });

// ---- a standard handle that cannot be asked whether it is a terminal ----

struct HandleQuestion {
    const char* name;
    bool onTerminal;  // both handles the pseudo-terminal; else a file and a pipe
    int fd;
    int nth;  // which of the questions about fd's settings (TCGETS) fails
    const char* said;
    int error;
};

void PrintTo(const HandleQuestion& q, std::ostream* out) { *out << q.name << " " << errorName(q.error); }

constexpr const char* onePass = "ACME\r80\r100\r20\rn\r";

// The answers from a file, the output into a pipe: no terminal at all.
RedirectedRun batchRun(const std::string& traceFile, const std::string& inject = "")
{
    RedirectOptions options = redirectedOptions();
    const std::vector<std::string> command = straceCommand(traceFile, "ioctl", inject);
    options.program = command.front();
    options.arguments.assign(command.begin() + 1, command.end());
    options.arguments.push_back(KELVARO_BINARY);
    options.input = onePass;
    options.stdinIsFile = true;
    return runRedirected(options);
}

int settingsQuestionUse(const std::vector<TracedCall>& calls, int fd, int nth)
{
    const std::string question = "ioctl(" + std::to_string(fd) + ", TCGETS";
    int seen = 0;
    return useNumber(calls, "ioctl",
                     [&](const std::string& line) { return line.starts_with(question) && ++seen == nth; });
}

class HandleQuestionTest : public ::testing::TestWithParam<HandleQuestion> {};

// The start's question whether a standard handle is a terminal fails (other
// than with "not a terminal"): the program cannot tell where to write or
// read, and ends at once with status 1, naming the handle, which is not
// known to be a terminal. Once standard input is known to be one, a failure
// to read its settings for raw mode is the terminal's. Nothing is written,
// and the terminal keeps its settings.
TEST_P(HandleQuestionTest, EndsNamingTheHandle)
{
    const HandleQuestion& q = GetParam();
    ASSERT_NE(std::string_view(KELVARO_STRACE), "") << "strace is not installed; the test command installs it";
    const std::string said = lineFor(q.said, q.error);
    if (q.onTerminal) {
        const int use = settingsQuestionUse(cleanPass("ioctl"), q.fd, q.nth);
        ASSERT_GT(use, 0) << "the clean run asks no such question";
        TracedSession run("ioctl", injection("ioctl", q.error, use));
        PtySession& session = run.session();
        const ExitStatus status = session.waitForExit();
        EXPECT_TRUE(status.exitedWith(1)) << status.describe();
        EXPECT_EQ(run.standardError(), said);
        EXPECT_EQ(session.output(), "") << "drew on the terminal";
        EXPECT_TRUE(sameSettings(session.settingsNow(), session.settingsAtStart())) << "the settings are not as found";
        return;
    }
    const std::string traceFile = scratchPath("trace");
    const RedirectedRun clean = batchRun(traceFile);
    ASSERT_TRUE(clean.status.exitedWith(0)) << clean.status.describe();
    const int use = settingsQuestionUse(tracedCalls(fileContents(traceFile)), q.fd, q.nth);
    ASSERT_GT(use, 0) << "the clean run asks no such question";
    const RedirectedRun run = batchRun(traceFile, injection("ioctl", q.error, use));
    std::remove(traceFile.c_str());
    ASSERT_FALSE(run.timedOut);
    EXPECT_TRUE(run.status.exitedWith(1)) << run.status.describe();
    EXPECT_EQ(run.standardError, said);
    EXPECT_EQ(run.standardOutput, "");
}

std::vector<HandleQuestion> handleQuestions()
{
    std::vector<HandleQuestion> questions;
    for (int error : {EIO, ENOMEM, EACCES}) {
        questions.push_back({"Batch_StandardInput", false, 0, 1, "cannot use standard input", error});
        questions.push_back({"Batch_StandardOutput", false, 1, 1, "cannot use standard output", error});
        questions.push_back({"Terminal_StandardInput", true, 0, 1, "cannot use standard input", error});
        questions.push_back({"Terminal_StandardOutput", true, 1, 1, "cannot use standard output", error});
        questions.push_back({"Terminal_RawMode", true, 0, 2, "cannot use the terminal", error});
    }
    return questions;
}

INSTANTIATE_TEST_SUITE_P(Handles, HandleQuestionTest, ::testing::ValuesIn(handleQuestions()),
                         [](const ::testing::TestParamInfo<HandleQuestion>& info) {
                             return std::string(info.param.name) + "_" + errorName(info.param.error);
                         });

// ---- the display given back after a failed write ----

// A pass whose repeat answer runs on past the last line: the text window
// scrolls, which narrows the terminal's scroll region to the window's lines,
// and line entry shows the cursor as an underline; then Enter ends it.
void typeAPassWithAWrappingAnswer(PtySession& session)
{
    struct Step {
        int row;
        const char* answer;
    };
    for (const Step& step : {Step{18, "ACME\r"}, Step{20, "80\r"}, Step{22, "100\r"}, Step{24, "20\r"}}) {
        if (!session.waitFor([&] { return questionOnRow(session, step.row); }, "the question")) return;
        session.type(step.answer);
    }
    if (!session.waitFor(
            [&] { return questionOnRow(session, 24) && session.row(23).find("(Y/N) ?") != std::string::npos; },
            "the repeat question"))
        return;
    session.type(std::string(80, 'x'));
    if (!session.waitFor([&] { return session.row(24) == "xx" && session.cursorColumn() == 3; }, "the wrapped answer"))
        return;
    session.type("\r");
}

class FailedWriteTest : public ::testing::TestWithParam<int> {};

// Each write to the terminal fails in turn. Nothing is written after a
// failure but the restore that a signal would have written, once: the
// scroll region, and the cursor shown in the terminal's own shape. The run
// ends with status 1 and the write error (none for EIO: the terminal itself
// has gone).
TEST_P(FailedWriteTest, TheDisplayIsGivenBackAfterEachFailedWrite)
{
    const int error = GetParam();
    ASSERT_NE(std::string_view(KELVARO_STRACE), "") << "strace is not installed; the test command installs it";
    std::vector<TracedCall> clean;
    {
        TracedSession run("write");
        typeAPassWithAWrappingAnswer(run.session());
        ASSERT_TRUE(run.session().waitForExit().exitedWith(0));
        ASSERT_NE(run.session().output().find("\x1b[1;24r"), std::string::npos) << "the scroll region never narrowed";
        clean = run.calls();
    }
    const auto writes = std::count_if(clean.begin(), clean.end(),
                                      [](const TracedCall& call) { return call.line.starts_with("write(1,"); });
    ASSERT_GT(writes, 0);
    for (int n = 1; n <= writes; ++n) {
        SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(writes) + " fails");
        int seen = 0;
        const int use = useNumber(clean, "write",
                                  [&](const std::string& line) { return line.starts_with("write(1,") && ++seen == n; });
        TracedSession run("write", injection("write", error, use));
        PtySession& session = run.session();
        typeAPassWithAWrappingAnswer(session);
        const ExitStatus status = session.waitForExit();
        EXPECT_TRUE(status.exitedWith(1)) << status.describe();
        EXPECT_EQ(run.standardError(), lineFor(error == EIO ? "" : "write error", error));
        expectTerminalGivenBack(session);
    }
}

// The terminal takes no output any more (stopped by flow control) when a
// write fails: the restore gets its short while, then the run ends all the
// same, its settings given back.
TEST(FailedWriteOnAStalledTerminalTest, TheEndStillComes)
{
    ASSERT_NE(std::string_view(KELVARO_STRACE), "") << "strace is not installed; the test command installs it";
    std::vector<TracedCall> clean;
    {
        TracedSession run("write,poll");
        typeAPass(run.session());
        ASSERT_TRUE(run.session().waitForExit().exitedWith(0));
        clean = run.calls();
    }
    // The first write after the first wait for a key: the echo of a key.
    const auto firstWait = std::find_if(clean.begin(), clean.end(), [](const TracedCall& call) {
        return call.line.starts_with("poll([{fd=0, events=POLLIN}, {fd=");
    });
    ASSERT_NE(firstWait, clean.end());
    const int echo = 1 + static_cast<int>(std::count_if(clean.begin(), firstWait,
                                                        [](const TracedCall& call) { return call.name == "write"; }));
    TracedSession run("write,poll", injection("write", ENOSPC, echo));
    PtySession& session = run.session();
    ASSERT_TRUE(session.waitFor([&] { return questionOnRow(session, 18); }, "the first question"));
    session.suspendOutput(true);
    session.type("A");
    const ExitStatus status = session.waitForExit();
    session.suspendOutput(false);
    EXPECT_TRUE(status.exitedWith(1)) << status.describe();
    EXPECT_EQ(run.standardError(), lineFor("write error", ENOSPC));
    EXPECT_TRUE(sameSettings(session.settingsNow(), session.settingsAtStart())) << "the settings are not as found";
}

INSTANTIATE_TEST_SUITE_P(Errors, FailedWriteTest, ::testing::Values(ENOSPC, EIO),
                         [](const ::testing::TestParamInfo<int>& info) { return errorName(info.param); });

}  // namespace
}  // namespace kelvaro::test
