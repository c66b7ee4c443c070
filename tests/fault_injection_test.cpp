// Every system call of a session fails in turn. A typed pass on a
// pseudo-terminal, a batch run of several passes and a run with standard
// input closed are each run again and again under strace, with one call
// failing at its Nth use, for every N from the first use in the program's
// own code to the last use in a clean run. After EINTR or EAGAIN the run is
// the clean run: the same output, end screen, terminal settings and exit
// status. After a hard error (EIO, ENOSPC) it ends cleanly: status 0 or 1,
// never a hang or a death by signal, the one line on standard error that the
// failure calls for, and the terminal given back: its settings unless the
// failing call was that very restore, its scroll region and its cursor
// always.
//
// The system calls are named as strace knows them on x86-64 (openat for
// open, rt_sigaction for sigaction), and on i386, where fcntl is fcntl64.
// The wake pipe is made by pipe2; where the build has no pipe2 (as on
// macOS), by pipe, which glibc makes the same system call, and its flags
// are then set by fcntl. sigprocmask runs only while the program stops for
// job control, which none of these sessions does; the program makes no dup2
// call.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/pty_session.h"
#include "support/strace_trace.h"

namespace kelvaro::test {
namespace {

using namespace std::chrono_literals;

// Longer than any run takes, even with many at once on a busy machine: a
// run that takes this long has hung.
constexpr std::chrono::milliseconds runTimeout = 10s;

enum class Scenario { typedPass, batch, closedInput };

const char* scenarioName(Scenario scenario)
{
    switch (scenario) {
    case Scenario::typedPass: return "TypedPass";
    case Scenario::batch: return "Batch";
    case Scenario::closedInput: return "ClosedInput";
    }
    return "?";
}

struct ErrorName {
    int number;
    const char* name;
};
constexpr ErrorName errorNames[] = {{EINTR, "EINTR"}, {EAGAIN, "EAGAIN"}, {EIO, "EIO"}, {ENOSPC, "ENOSPC"}};

const char* errorName(int error)
{
    for (const ErrorName& e : errorNames)
        if (e.number == error) return e.name;
    return "?";
}

bool isTransient(int error) { return error == EINTR || error == EAGAIN; }

// ---- running a scenario under strace ----------------------------------------

std::string temporaryPath(const std::string& what)
{
    static std::atomic<int> serial{0};
    return ::testing::TempDir() + "kelvaro-faults-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) +
           "-" + what;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// The answers of the batch run: passes enough that the output is written in
// more than one block, one answer asked again ("Redo from start").
std::string batchAnswers()
{
    std::string answers;
    constexpr int passes = 100;
    for (int pass = 0; pass < passes; ++pass) {
        answers += "STOCK" + std::to_string(pass) + "\r" + (pass == 1 ? "12,5\r" : "") + "80\r100\r20\r";
        answers += pass + 1 < passes ? "y\r" : "n\r";
    }
    return answers;
}

// What a run left behind. For the pseudo-terminal the screen as libvterm
// shows it and the terminal's settings; for the other two standard output.
struct Outcome {
    ExitStatus status;
    bool hung = false;
    std::string standardOutput;
    std::string standardError;
    std::string screen;
    int cursorLine = 0, cursorColumn = 0;
    bool cursorVisible = false, cursorBlinking = false;
    TerminalCursorShape cursorShape = TerminalCursorShape::block;
    bool wholeScreenScrolls = true;  // the scroll region is given back
    bool settingsAsFound = true;
    std::string trace;  // strace's lines for the traced calls

    std::string describe() const
    {
        std::ostringstream out;
        out << (hung ? "hung; " : "") << status.describe() << "\nstandard error: [" << standardError << "]";
        if (!screen.empty() || cursorLine != 0)
            out << "\ncursor at " << cursorLine << "," << cursorColumn << (cursorVisible ? " shown" : " hidden")
                << (settingsAsFound ? "" : ", terminal settings not as found") << "; the screen:\n"
                << screen;
        return out.str();
    }
};

struct Step {
    // The answer typed once the screen shows its question, with the cursor
    // behind its "? ".
    std::function<bool(const PtySession&)> asked;
    const char* answer;
};

bool questionOnRow(const PtySession& s, int row)
{
    return s.row(row) == "?" && s.cursorLine() == row && s.cursorColumn() == 3;
}

const std::vector<Step>& typedPassSteps()
{
    static const std::vector<Step> steps = {
        {[](const PtySession& s) { return questionOnRow(s, 18); }, "ACME\r"},
        {[](const PtySession& s) { return questionOnRow(s, 20); }, "80\r"},
        {[](const PtySession& s) { return questionOnRow(s, 22); }, "100\r"},
        {[](const PtySession& s) { return s.row(23).find("5 year LOW") != std::string::npos && questionOnRow(s, 24); },
         "20\r"},
        {[](const PtySession& s) { return s.row(23).find("(Y/N) ?") != std::string::npos && questionOnRow(s, 24); },
         "n\r"},
    };
    return steps;
}

Outcome runTypedPass(const std::vector<std::string>& tracer)
{
    Outcome outcome;
    SessionOptions options = programOptions();
    options.prefix = tracer;
    options.stderrFile = temporaryPath("stderr");
    {
        PtySession session(options);
        for (const Step& step : typedPassSteps()) {
            if (!session.waitFor([&] { return step.asked(session); }, "the question", runTimeout)) break;
            session.type(step.answer);
        }
        outcome.status = session.waitForExit(runTimeout);
        outcome.hung = outcome.status.kind == ExitStatus::stillRunning;
        outcome.standardOutput = session.output();
        outcome.screen = session.text();
        outcome.cursorLine = session.cursorLine();
        outcome.cursorColumn = session.cursorColumn();
        outcome.cursorVisible = session.cursorVisible();
        outcome.cursorBlinking = session.screen().cursorBlinking();
        outcome.cursorShape = session.screen().cursorShape();
        outcome.settingsAsFound = sameSettings(session.settingsNow(), session.settingsAtStart());
        // What the shell writes next on the bottom row scrolls the whole
        // screen. Looked at last: it writes on the screen.
        session.writeAsTheNextProgram("\x1b[25Hnext\n");
        outcome.wholeScreenScrolls = session.row(24) == "next";
    }
    outcome.standardError = readFile(*options.stderrFile);
    std::remove(options.stderrFile->c_str());
    return outcome;
}

Outcome runRedirectedScenario(Scenario scenario, const std::vector<std::string>& tracer)
{
    RedirectOptions options = redirectedOptions();
    options.timeout = runTimeout;
    if (scenario == Scenario::batch) {
        options.program = tracer.front();
        options.arguments.assign(tracer.begin() + 1, tracer.end());
        options.arguments.push_back(KELVARO_BINARY);
        options.input = batchAnswers();
        options.stdinIsFile = true;
    } else {
        // strace keeps descriptor 0 closed for the program.
        options.program = "/bin/sh";
        options.arguments = {"-c", "exec \"$@\" <&-", "sh"};
        options.arguments.insert(options.arguments.end(), tracer.begin(), tracer.end());
        options.arguments.push_back(KELVARO_BINARY);
    }
    const RedirectedRun run = runRedirected(options);
    Outcome outcome;
    outcome.status = run.status;
    outcome.hung = run.timedOut;
    outcome.standardOutput = run.standardOutput;
    outcome.standardError = run.standardError;
    return outcome;
}

Outcome runScenario(Scenario scenario, const std::string& calls, const std::string& inject = "")
{
    const std::string traceFile = temporaryPath("trace");
    const std::vector<std::string> command = straceCommand(traceFile, calls, inject);
    Outcome outcome =
        scenario == Scenario::typedPass ? runTypedPass(command) : runRedirectedScenario(scenario, command);
    outcome.trace = readFile(traceFile);
    std::remove(traceFile.c_str());
    return outcome;
}

// ---- reading the trace ------------------------------------------------------------

// The program's first call of its own: the look at its standard input that
// begins the start-up. Everything before it is the loader's and the C
// library's, failing which the program never starts.
#if defined(__i386__)
#define KELVARO_FCNTL_CALL "fcntl64"
#else
#define KELVARO_FCNTL_CALL "fcntl"
#endif
constexpr const char* fcntlCall = KELVARO_FCNTL_CALL;
constexpr std::string_view firstOwnCall = KELVARO_FCNTL_CALL "(0, F_GETFD)";

struct CallUses {
    int beforeTheProgram = 0;  // by the loader
    int byTheProgram = 0;
    bool programFound = false;
};

CallUses usesOf(const std::vector<TracedCall>& calls, const std::string& name)
{
    CallUses uses;
    for (const TracedCall& call : calls) {
        if (call.line.rfind(firstOwnCall, 0) == 0) uses.programFound = true;
        if (call.name != name) continue;
        (uses.programFound ? uses.byTheProgram : uses.beforeTheProgram)++;
    }
    return uses;
}

// ---- judging a run -------------------------------------------------------------------

bool sameAsClean(Scenario scenario, const Outcome& run, const Outcome& clean, std::string& why)
{
    std::ostringstream out;
    if (run.hung || run.status.kind != clean.status.kind || run.status.code != clean.status.code)
        out << "ended otherwise than the clean run (" << clean.status.describe() << "). ";
    if (run.standardError != clean.standardError) out << "standard error differs. ";
    if (scenario == Scenario::typedPass) {
        if (run.screen != clean.screen || run.cursorLine != clean.cursorLine ||
            run.cursorColumn != clean.cursorColumn || run.cursorVisible != clean.cursorVisible ||
            run.cursorBlinking != clean.cursorBlinking)
            out << "the end screen differs from the clean run's:\n" << clean.screen << "\n";
        if (!run.settingsAsFound) out << "the terminal's settings are not given back. ";
    } else if (run.standardOutput != clean.standardOutput) {
        out << "standard output differs from the clean run's (" << run.standardOutput.size() << " bytes, not "
            << clean.standardOutput.size() << "). ";
    }
    why = out.str();
    return why.empty();
}

std::string lineFor(const char* what, int error)
{
    return std::string("kelvaro: ") + what + ": " + std::strerror(error) + "\n";
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    return lines;
}

// The clean end after a hard error, and what this failing call in
// particular must lead to.
bool endsCleanly(Scenario scenario, const Outcome& run, const Outcome& clean, const std::vector<TracedCall>& calls,
                 const TracedCall& failed, int error, std::string& why)
{
    std::ostringstream out;
    if (run.hung) out << "hung. ";
    if (run.status.kind != ExitStatus::exited || (run.status.code != 0 && run.status.code != 1))
        out << "ended with neither status 0 nor 1. ";
    // Said on standard error: what the clean run says, and a line of the
    // program's about this failure, each at most once; nothing with status 0.
    std::vector<std::string> allowed = linesOf(clean.standardError);
    for (const char* what : {"cannot open /dev/null", "cannot install signal handlers", "cannot use standard input",
                             "cannot use standard output", "cannot use the terminal", "read error", "write error"})
        allowed.push_back(lineFor(what, error));
    for (const std::string& line : linesOf(run.standardError)) {
        const auto at = std::find(allowed.begin(), allowed.end(), line);
        if (at == allowed.end()) {
            out << "said [" << line << "] unasked or twice. ";
        } else {
            allowed.erase(at);
        }
    }
    if (run.status.exitedWith(0) && !run.standardError.empty()) out << "said something, with status 0. ";

    // What the failing call must lead to.
    const bool onTerminal = scenario == Scenario::typedPass;
    const std::string& line = failed.line;
    // The terminal's settings: asked for (TCGETS) by the look at each handle
    // and to save them, then set (TCSETS) to take the terminal and to give
    // it back. (The C library asks for them itself around each setting; a
    // failure there it overlooks, and the run is the clean run.)
    // The first question about each standard handle is the look whether it
    // is a terminal, which it is not known to be then.
    std::vector<const TracedCall*> settings;  // every TCSETS, in order
    bool beforeTheFirstSetting = true, failedBeforeTheFirstSetting = false;
    const char* askedOfAHandle = nullptr;  // the failing call was that look: what it says
    bool handleAsked[2] = {false, false};
    for (const TracedCall& call : calls) {
        if (call.name != "ioctl") continue;
        if (call.line.find("TCSETS") != std::string::npos) {
            settings.push_back(&call);
            beforeTheFirstSetting = false;
        }
        const bool question = call.line.find("TCGETS") != std::string::npos;
        if (&call == &failed && beforeTheFirstSetting && question) failedBeforeTheFirstSetting = true;
        for (int fd : {0, 1}) {
            if (!question || handleAsked[fd] || !call.line.starts_with("ioctl(" + std::to_string(fd) + ",")) continue;
            handleAsked[fd] = true;
            if (&call == &failed) askedOfAHandle = fd == 0 ? "cannot use standard input" : "cannot use standard output";
        }
    }
    const bool settingAtStart = !settings.empty() && settings.front() == &failed;
    const bool finalRestore = settings.size() > 1 && settings.back() == &failed;
    const char* expected = nullptr;  // the program's line about the failure, or "" for none
    if (askedOfAHandle == nullptr && failedBeforeTheFirstSetting && sameAsClean(scenario, run, clean, why)) return true;
    if (askedOfAHandle != nullptr || failedBeforeTheFirstSetting || settingAtStart || finalRestore) {
        expected = askedOfAHandle != nullptr ? askedOfAHandle : "cannot use the terminal";
        if (!finalRestore && onTerminal && !run.standardOutput.empty()) out << "drew on the terminal. ";
    } else if (failed.name == "rt_sigaction") {
        // Every one of these sessions' sigaction calls is the start's.
        expected = "cannot install signal handlers";
        if (onTerminal && !run.standardOutput.empty()) out << "drew on the terminal. ";
    } else if (onTerminal && line.rfind("poll([{fd=0, events=POLLIN}, {fd=", 0) == 0) {
        // The wait for a key: a poll never fails for a hang-up.
        expected = "read error";
    } else if (line.rfind("write(1,", 0) == 0) {
        // On the terminal EIO is the terminal gone, which nobody could read.
        expected = onTerminal && error == EIO ? "" : "write error";
    } else if (line.rfind("read(0,", 0) == 0) {
        expected = onTerminal ? "" : "read error";
    } else if (line.rfind("openat(AT_FDCWD, \"/dev/null\"", 0) == 0) {
        expected = "cannot open /dev/null";
    }
    if (expected != nullptr) {
        const std::vector<std::string> said = linesOf(run.standardError);
        const std::string wanted = *expected == '\0' ? "" : lineFor(expected, error);
        if (wanted.empty() && said != linesOf(clean.standardError))
            out << "said something about a terminal that has gone. ";
        if (!wanted.empty() && std::find(said.begin(), said.end(), wanted) == said.end())
            out << "did not say [" << wanted << "]. ";
        if (!run.status.exitedWith(1)) out << "status is not 1. ";
    }
    // A failed first read of redirected input is its end before the first
    // answer. (A later one may come after the last answer.)
    const auto firstRead =
        std::find_if(calls.begin(), calls.end(), [](const TracedCall& t) { return t.line.rfind("read(0,", 0) == 0; });
    if (!onTerminal && firstRead != calls.end() && &*firstRead == &failed &&
        run.standardOutput.find("Input past end of file") == std::string::npos)
        out << "no \"Input past end of file\" report. ";
    if (onTerminal && !finalRestore && !run.settingsAsFound) out << "the terminal's settings are not given back. ";
    // Also after a failed write, when nothing else is written: the restore
    // that a signal would have written is written once more.
    if (onTerminal && (!run.cursorVisible || run.cursorShape != TerminalCursorShape::block || !run.wholeScreenScrolls))
        out << "the scroll region and the cursor are not given back. ";
    why = out.str();
    return why.empty();
}

// ---- the sweep ----------------------------------------------------------------------------

struct SweepCase {
    Scenario scenario;
    const char* call;
    int error;
};

void PrintTo(const SweepCase& c, std::ostream* out)
{
    *out << scenarioName(c.scenario) << " " << c.call << " " << errorName(c.error);
}

std::vector<SweepCase> sweepCases()
{
    // The calls each session makes in the program's own code.
    const std::map<Scenario, std::vector<const char*>> calls = {
        {Scenario::typedPass, {"read", "write", "poll", "ioctl", fcntlCall, "rt_sigaction", "pipe2"}},
        {Scenario::batch, {"read", "write", "poll", "ioctl", fcntlCall, "rt_sigaction", "openat", "pipe2"}},
        {Scenario::closedInput, {"read", "write", "poll", "ioctl", fcntlCall, "rt_sigaction", "openat", "pipe2"}},
    };
    std::vector<SweepCase> cases;
    for (const auto& [scenario, names] : calls)
        for (const char* name : names)
            for (const ErrorName& error : errorNames)
                if (error.number != ENOSPC || std::string_view(name) == "write")
                    cases.push_back({scenario, name, error.number});
    return cases;
}

class FaultInjectionTest : public ::testing::TestWithParam<SweepCase> {};

// How many runs go at once within one test; ctest runs several tests at once
// beside it.
constexpr unsigned runsAtOnce = 4;

TEST_P(FaultInjectionTest, EveryUseFailsInTurn)
{
    const SweepCase& c = GetParam();
    ASSERT_NE(std::string_view(KELVARO_STRACE), "") << "strace is not installed; the test command installs it";
    // The marker call is traced along with the one that fails.
    const std::string traced = std::string(fcntlCall) + "," + c.call;
    const Outcome clean = runScenario(c.scenario, traced);
    const CallUses uses = usesOf(tracedCalls(clean.trace), c.call);
    ASSERT_TRUE(uses.programFound) << "strace did not trace the program (ptrace not permitted?): " << clean.describe()
                                   << "\n"
                                   << clean.trace;
    ASSERT_FALSE(clean.hung) << clean.describe();
    ASSERT_GT(uses.byTheProgram, 0) << "the clean run makes no " << c.call << " call";

    std::vector<std::string> failures(static_cast<std::size_t>(uses.byTheProgram));
    std::atomic<int> next{0};
    auto work = [&] {
        for (int index; (index = next++) < uses.byTheProgram;) {
            const int n = uses.beforeTheProgram + 1 + index;
            const std::string inject =
                std::string(c.call) + ":error=" + errorName(c.error) + ":when=" + std::to_string(n);
            const Outcome run = runScenario(c.scenario, traced, inject);
            const std::vector<TracedCall> calls = tracedCalls(run.trace);
            const auto failed =
                std::find_if(calls.begin(), calls.end(), [](const TracedCall& t) { return t.injected; });
            std::string why;
            // A run that made fewer of these calls than the clean one met no
            // failure: it must be the clean run.
            const bool good = isTransient(c.error) || failed == calls.end()
                                  ? sameAsClean(c.scenario, run, clean, why)
                                  : endsCleanly(c.scenario, run, clean, calls, *failed, c.error, why);
            if (!good)
                failures[static_cast<std::size_t>(index)] =
                    "use " + std::to_string(n - uses.beforeTheProgram) + ": " +
                    (failed == calls.end() ? std::string("(no failure met)") : failed->line) + "\n  " + why + "\n  " +
                    run.describe();
        }
    };
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < runsAtOnce; ++i) workers.emplace_back(work);
    for (std::thread& worker : workers) worker.join();
    for (const std::string& failure : failures) EXPECT_EQ(failure, "");
}

INSTANTIATE_TEST_SUITE_P(Calls, FaultInjectionTest, ::testing::ValuesIn(sweepCases()),
                         [](const ::testing::TestParamInfo<SweepCase>& info) {
                             return std::string(scenarioName(info.param.scenario)) + "_" + info.param.call + "_" +
                                    errorName(info.param.error);
                         });

}  // namespace
}  // namespace kelvaro::test
