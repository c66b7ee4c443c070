// Signals as a user meets them, through the real program on a terminal: the
// terminal given back at every end and stop from outside, with the cursor
// where the program left it, and taken again only in the foreground; signals
// ignored at start left ignored; SIGPIPE once the reader has gone. Stops are
// made under a shell's job control (JobShell), since a terminal's session
// leader is an orphaned process group where the kernel discards them.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/job_shell.h"
#include "support/pty_session.h"
#include "support/signal_names.h"

namespace kelvaro::test {
namespace {

testing::AssertionResult settingsAre(PtySession& session, const termios& expected, const char* what)
{
    return session.waitFor([&] { return sameSettings(session.settingsNow(), expected); }, what);
}

// The first question with "AC" typed: the cursor after it, at line 18,
// column 5. Returns the program's raw settings.
termios typeTheStartOfAName(PtySession& session)
{
    EXPECT_TRUE(session.waitForRow(18, "?"));
    session.type("AC");
    EXPECT_TRUE(session.waitForCursor(18, 5));
    return session.settingsNow();
}

std::string report(const char* kind, int number) { return std::string(kind) + " " + std::to_string(number); }

// The repeat answer run on past the last line's end: the text window has
// scrolled, which narrows the terminal's scroll region to the window's lines,
// and line entry shows the cursor as an underline (overwrite) at line 24,
// column 3. Returns the program's raw settings.
termios typeAWrappingRepeatAnswer(PtySession& session)
{
    EXPECT_TRUE(session.waitForRow(18, "?"));
    session.type("ACME\r80\r100\r20\r");
    EXPECT_TRUE(session.waitForRow(24, "?"));
    session.type(std::string(80, 'x'));
    EXPECT_TRUE(session.waitForRow(24, "xx"));
    EXPECT_TRUE(session.waitForCursor(24, 3));
    EXPECT_EQ(session.screen().cursorShape(), TerminalCursorShape::underline);
    return session.settingsNow();
}

// The faults: the kernel ends a program by them even when they are ignored.
const std::vector<int> faultSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};

bool isFault(int signal) { return std::find(faultSignals.begin(), faultSignals.end(), signal) != faultSignals.end(); }

// What a signal sent from outside does to a program that leaves it at its
// default: end it, stop it, or nothing (SIGCONT continues a running program,
// which is nothing either).
enum class DefaultEffect { ends, stops, nothing };

DefaultEffect defaultEffect(int signal)
{
    switch (signal) {
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGSTOP: return DefaultEffect::stops;
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
    case SIGCONT: return DefaultEffect::nothing;
    default: return DefaultEffect::ends;
    }
}

// Ctrl+Z as the shell passes it on: the job stops, and the shell says so
// below the line being typed.
void stopByTheShell(JobShell& shell)
{
    shell.signalJob(SIGTSTP);
    ASSERT_EQ(shell.nextReport(), report("stopped", SIGTSTP));
    ASSERT_TRUE(shell.session().waitForRow(19, "Stopped"));
}

// Many tries, each with the signal sent the moment the program has changed
// the terminal's settings: the signal must find its handler in place.
TEST(StartUpWindowTest, ASignalAsTheSettingsChangeLeavesThemAsFound)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int signal = attempt % 2 == 0 ? SIGTERM : SIGHUP;
        PtySession session{programOptions()};
        bool changed = false;
        for (auto giveUp = std::chrono::steady_clock::now() + defaultTimeout;
             !changed && std::chrono::steady_clock::now() < giveUp;)
            changed = !sameSettings(session.settingsNow(), session.settingsAtStart());
        ASSERT_TRUE(changed) << "the program never took the terminal";
        session.sendSignal(signal);
        const ExitStatus status = session.waitForExit();
        ASSERT_EQ(status.kind, ExitStatus::signalled) << "attempt " << attempt << ": " << status.describe();
        ASSERT_EQ(status.signal, signal);
        ASSERT_TRUE(sameSettings(session.settingsNow(), session.settingsAtStart()))
            << "attempt " << attempt << ": the terminal was left with the program's settings";
    }
}

// A profiler loaded with the program (gprof's, or one preloaded) has its
// SIGPROF handler in place before main: its ticks must not end the program.
TEST(HandledAtStartTest, AProfilersSigprofHandlerIsKept)
{
    SessionOptions options = programOptions();
    options.environment.emplace_back("LD_PRELOAD", KELVARO_PROFILER_PRELOAD);
    PtySession session{options};
    const termios raw = typeTheStartOfAName(session);
    session.sendSignal(SIGPROF);
    session.type("ME\r");
    ASSERT_TRUE(session.waitForRow(20, "?"));
    EXPECT_EQ(session.row(18), "? ACME");
    EXPECT_TRUE(sameSettings(session.settingsNow(), raw));
}

// Started with the signal ignored, as nohup leaves SIGHUP and a script's
// background job SIGINT and SIGQUIT: the signal does nothing.
class IgnoredAtStartTest : public ::testing::TestWithParam<int> {};

TEST_P(IgnoredAtStartTest, TheSignalLeavesTheProgramRunningWithItsTerminal)
{
    SessionOptions options = programOptions();
    options.ignoredSignals = {GetParam()};
    PtySession session{options};
    const termios raw = typeTheStartOfAName(session);
    session.sendSignal(GetParam());
    session.type("ME\r");
    ASSERT_TRUE(session.waitForRow(20, "?"));
    EXPECT_EQ(session.row(18), "? ACME");
    EXPECT_TRUE(sameSettings(session.settingsNow(), raw));
}

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredAtStartTest, ::testing::Values(SIGHUP, SIGINT, SIGQUIT, SIGTERM),
                         [](const auto& info) { return signalName(info.param); });

// Every other signal that would end or stop the program, started ignored, is
// left ignored too; the stops are sent under a shell's job control, where a
// stop would really stop the program.
std::vector<int> ignorableSignals()
{
    std::vector<int> signals;
    for (int signal : everySignal())
        if (signal != SIGSTOP && !isFault(signal) && defaultEffect(signal) != DefaultEffect::nothing)
            signals.push_back(signal);
    return signals;
}

class EverySignalIgnoredAtStartTest : public ::testing::TestWithParam<int> {};

TEST_P(EverySignalIgnoredAtStartTest, TheSignalLeavesTheProgramRunningWithItsTerminal)
{
    SessionOptions options = programOptions();
    options.ignoredSignals = {GetParam()};
    JobShell shell(options);
    PtySession& session = shell.session();
    const termios raw = typeTheStartOfAName(session);
    shell.signalJob(GetParam());
    session.type("ME\r");
    ASSERT_TRUE(session.waitForRow(20, "?"));
    EXPECT_EQ(session.row(18), "? ACME");
    EXPECT_TRUE(sameSettings(session.settingsNow(), raw));
}

INSTANTIATE_TEST_SUITE_P(Signals, EverySignalIgnoredAtStartTest, ::testing::ValuesIn(ignorableSignals()),
                         [](const auto& info) { return signalName(info.param); });

// A fault ignored at start is handled all the same, since the kernel ends the
// program by it anyway: sent from outside it ends the program, the terminal
// given back first.
class FaultIgnoredAtStartTest : public ::testing::TestWithParam<int> {};

TEST_P(FaultIgnoredAtStartTest, TheTerminalIsGivenBackAndTheProgramEndsByIt)
{
    SessionOptions options = programOptions();
    options.ignoredSignals = {GetParam()};
    PtySession session{options};
    typeTheStartOfAName(session);
    session.sendSignal(GetParam());
    const ExitStatus status = session.waitForExit();
    ASSERT_EQ(status.kind, ExitStatus::signalled) << status.describe();
    EXPECT_EQ(status.signal, GetParam());
    EXPECT_TRUE(sameSettings(session.settingsNow(), session.settingsAtStart()));
    EXPECT_TRUE(session.cursorVisible());
    EXPECT_EQ(session.screen().cursorShape(), TerminalCursorShape::block);
}

INSTANTIATE_TEST_SUITE_P(Signals, FaultIgnoredAtStartTest, ::testing::ValuesIn(faultSignals),
                         [](const auto& info) { return signalName(info.param); });

// Every signal sent from outside during line entry, with the text window
// scrolled (the scroll region narrowed) and the cursor an underline.
// - One that would end the program ends it by that same signal, the terminal
//   given back first: its settings as found, the whole screen to scroll, the
//   cursor shown, in the terminal's own shape, where it stood.
// - One that would stop it stops it by that same signal (under a shell's job
//   control), the terminal given back first; brought back by fg, the program
//   has its settings again and the screen repainted, and ends normally.
//   SIGSTOP cannot be caught: the terminal stays as the program had it, and
//   the continue brings the repaint.
// - One whose default does nothing (SIGCONT among them) leaves the program
//   running with its terminal.
class EverySignalTest : public ::testing::TestWithParam<int> {};

void expectGivenBack(PtySession& session)
{
    EXPECT_TRUE(sameSettings(session.settingsNow(), session.settingsAtStart()));
    EXPECT_TRUE(session.cursorVisible());
    EXPECT_EQ(session.screen().cursorShape(), TerminalCursorShape::block);  // the emulator's default
}

// Brought back to the foreground: raw again, the screen as the program had
// it, then an answer other than "Y" ends the program normally.
void expectTakenAgainAndANormalEnd(JobShell& shell, const termios& raw)
{
    PtySession& session = shell.session();
    shell.fg();
    ASSERT_TRUE(settingsAre(session, raw, "the program's settings again"));
    ASSERT_TRUE(session.waitFor([&] { return session.row(23) == "? xx" + std::string(76, 'x'); }, "the repaint"));
    ASSERT_TRUE(session.waitForRow(24, "xx"));
    ASSERT_TRUE(session.waitForCursor(24, 3));
    EXPECT_EQ(session.screen().cursorShape(), TerminalCursorShape::underline);
    session.type("\r");
    ASSERT_EQ(shell.nextReport(), "exited 0");
    expectGivenBack(session);
}

TEST_P(EverySignalTest, SentDuringLineEntry)
{
    const int signal = GetParam();
    if (defaultEffect(signal) == DefaultEffect::stops) {
        JobShell shell(programOptions());
        PtySession& session = shell.session();
        const termios raw = typeAWrappingRepeatAnswer(session);
        shell.signalJob(signal);
        ASSERT_EQ(shell.nextReport(), report("stopped", signal));
        if (signal == SIGSTOP) {
            ASSERT_TRUE(session.waitForText("Stopped"));
            EXPECT_TRUE(sameSettings(session.settingsNow(), raw)) << "SIGSTOP cannot be caught";
        } else {
            // The shell's word on the line below the cursor, scrolling the
            // whole screen: the program's last line just above it.
            ASSERT_TRUE(session.waitForRow(24, "Stopped"));
            EXPECT_EQ(session.row(23), "xx");
            expectGivenBack(session);
        }
        expectTakenAgainAndANormalEnd(shell, raw);
        return;
    }
    PtySession session{programOptions()};
    const termios raw = typeAWrappingRepeatAnswer(session);
    session.sendSignal(signal);
    if (defaultEffect(signal) == DefaultEffect::nothing) {
        // Still at its answer: an Enter ends the program normally.
        ASSERT_TRUE(settingsAre(session, raw, "the program's settings kept"));
        ASSERT_TRUE(session.waitForCursor(24, 3));
        session.type("\r");
        EXPECT_TRUE(session.waitForExit().exitedWith(0));
        expectGivenBack(session);
        return;
    }
    const ExitStatus status = session.waitForExit();
    ASSERT_EQ(status.kind, ExitStatus::signalled) << status.describe();
    EXPECT_EQ(status.signal, signal);
    EXPECT_EQ(session.row(24), "xx");
    EXPECT_EQ(session.cursorLine(), 24);
    EXPECT_EQ(session.cursorColumn(), 3);
    expectGivenBack(session);
    // The shell's next line below the cursor; its line end at the bottom
    // scrolls the whole screen, the program's last line with it.
    session.writeAsTheNextProgram("\r\nnext\r\n");
    EXPECT_EQ(session.row(24), "next") << "the scroll region is not the whole screen";
    EXPECT_EQ(session.row(23), "xx");
}

INSTANTIATE_TEST_SUITE_P(Signals, EverySignalTest, ::testing::ValuesIn(everySignal()),
                         [](const auto& info) { return signalName(info.param); });

// The keys from the terminal, the output into a pipe whose reader has gone:
// the program gives the terminal back and dies by SIGPIPE, or, started with
// SIGPIPE ignored, is not killed by it.
struct BrokenPipe {
    const char* name;
    bool ignoredAtStart;
    const char* keys;  // typed at once
    ExitStatus::Kind ending;
    int signal;  // when signalled
};

void PrintTo(const BrokenPipe& pipe, std::ostream* out) { *out << pipe.name; }

class BrokenPipeTest : public ::testing::TestWithParam<BrokenPipe> {};

TEST_P(BrokenPipeTest, TheTerminalIsGivenBack)
{
    const BrokenPipe& pipe = GetParam();
    SessionOptions options = programOptions();
    options.stdoutToClosedPipe = true;
    if (pipe.ignoredAtStart) options.ignoredSignals = {SIGPIPE};
    PtySession session{options};
    session.type(pipe.keys);
    const ExitStatus status = session.waitForExit();
    EXPECT_EQ(status.kind, pipe.ending) << status.describe();
    if (pipe.ending == ExitStatus::signalled) {
        EXPECT_EQ(status.signal, pipe.signal);
    }
    EXPECT_TRUE(sameSettings(session.settingsNow(), session.settingsAtStart()));
}

INSTANTIATE_TEST_SUITE_P(PipeSignal, BrokenPipeTest,
                         ::testing::Values(BrokenPipe{"DiesBySigpipe", false, "", ExitStatus::signalled, SIGPIPE},
                                           BrokenPipe{"IgnoredAtStartIsNotKilledByIt", true, "ACME\r80\r100\r20\rn\r",
                                                      ExitStatus::exited, 0}),
                         [](const ::testing::TestParamInfo<BrokenPipe>& info) { return info.param.name; });

// `(ulimit -f 2; kelvaro > out.txt)`: the keys from the terminal, the output
// into a file that reaches its limit after a few passes. The kernel's
// SIGXFSZ at the write that goes beyond ends the program, the terminal given
// back first.
TEST(FileSizeLimitTest, AFullOutputFileEndsTheProgramBySigxfszWithTheTerminalGivenBack)
{
    SessionOptions options = programOptions();
    char path[] = "/tmp/kelvaro-full-file-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    options.stdoutFile = path;
    options.fileSizeLimit = 2048;
    PtySession session{options};
    for (int pass = 0; pass < 20 && session.running(); ++pass) {
        session.type("ACME\r80\r100\r20\rY\r");
        session.waitForQuiet(50ms);
    }
    const ExitStatus status = session.waitForExit();
    ::unlink(path);
    ASSERT_EQ(status.kind, ExitStatus::signalled) << status.describe();
    EXPECT_EQ(status.signal, SIGXFSZ);
    EXPECT_TRUE(sameSettings(session.settingsNow(), session.settingsAtStart()));
}

// A terminal that takes no output keeps the display's restore from being
// written; the end by the signal comes all the same, settings restored.
TEST(StalledTerminalTest, SigtermStillEndsTheProgram)
{
    PtySession session{programOptions()};
    typeTheStartOfAName(session);
    session.suspendOutput(true);
    session.sendSignal(SIGTERM);
    const ExitStatus status = session.waitForExit();
    session.suspendOutput(false);
    EXPECT_EQ(status.kind, ExitStatus::signalled) << status.describe();
    EXPECT_TRUE(sameSettings(session.settingsNow(), session.settingsAtStart()));
}

// An end once begun is not stopped halfway: a stop (or a continue) that
// comes while the end waits on a stalled terminal for its restore waits
// itself, and the program dies of the end's signal with the terminal's
// settings as found, not taken again by the stop's return. The stop comes
// a moment after the end, well inside the restore's time budget.
TEST(StalledTerminalTest, AStopOrContinueDuringTheEndDoesNotTakeTheTerminalAgain)
{
    for (int second : {SIGTSTP, SIGCONT}) {
        PtySession session{programOptions()};
        typeTheStartOfAName(session);
        session.suspendOutput(true);
        session.sendSignal(SIGTERM);
        session.waitForQuiet(50ms);  // nothing comes: the end waits to write the restore
        session.sendSignal(second);
        const ExitStatus status = session.waitForExit();
        session.suspendOutput(false);
        ASSERT_EQ(status.kind, ExitStatus::signalled) << signalName(second) << ": " << status.describe();
        EXPECT_EQ(status.signal, SIGTERM);
        EXPECT_TRUE(sameSettings(session.settingsNow(), session.settingsAtStart()))
            << signalName(second) << " took the terminal again";
    }
}

// `kelvaro <&-`: the program's own descriptors never take the place of
// standard input, so the input is at its end at once.
TEST(ClosedStandardInputTest, TheProgramMeetsTheEndOfItsInput)
{
    SessionOptions options = programOptions();
    options.stdinClosed = true;
    PtySession session{options};
    EXPECT_TRUE(session.waitForText("Input past end of file"));
    EXPECT_NE(session.waitForExit().kind, ExitStatus::stillRunning);
}

// Where the shell's words land after a stop or an end from outside: on the
// line below the program's cursor, the whole screen scrolling at its bottom,
// the program's screen above them untouched.
struct ShellMessageCase {
    const char* name;
    bool longAnswer;  // a repeat answer that wraps, scrolling the text window
    int signal;
    const char* shellReport;
    const char* message;
    int messageRow;        // where the shell's message ends up
    const char* rowAbove;  // the program's last line, just above it
};

void PrintTo(const ShellMessageCase& c, std::ostream* out) { *out << c.name; }

class ShellMessageTest : public ::testing::TestWithParam<ShellMessageCase> {};

TEST_P(ShellMessageTest, TheShellWritesBelowTheProgramsCursor)
{
    const ShellMessageCase& c = GetParam();
    JobShell shell(programOptions());
    PtySession& session = shell.session();
    termios raw;
    int cursorLine = 18, cursorColumn = 5;
    if (c.longAnswer) {
        ASSERT_TRUE(session.waitForRow(18, "?"));
        session.type("ACME\r80\r100\r20\r");
        ASSERT_TRUE(session.waitForRow(24, "?"));
        session.type(std::string(80, 'x'));
        ASSERT_TRUE(session.waitForRow(24, "xx"));
        cursorLine = 24;
        cursorColumn = 3;
        raw = session.settingsNow();
    } else {
        raw = typeTheStartOfAName(session);
    }
    ASSERT_TRUE(session.waitForCursor(cursorLine, cursorColumn));
    std::vector<std::string> programsRows;
    for (int line = 1; line <= cursorLine; ++line) programsRows.push_back(session.row(line));

    shell.signalJob(c.signal);
    ASSERT_EQ(shell.nextReport(), std::string(c.shellReport) + " " + std::to_string(c.signal));
    ASSERT_TRUE(session.waitForRow(c.messageRow, c.message));
    EXPECT_EQ(session.row(c.messageRow - 1), c.rowAbove);
    // Above them the program's lines, moved up by the scroll the message made.
    const int scrolled = cursorLine + 1 - c.messageRow;
    for (int line = 1 + scrolled; line <= cursorLine; ++line)
        EXPECT_EQ(session.row(line - scrolled), programsRows[static_cast<std::size_t>(line - 1)]) << "line " << line;
    EXPECT_TRUE(session.cursorVisible());
    EXPECT_TRUE(sameSettings(session.settingsNow(), session.settingsAtStart()));
    if (c.signal != SIGTSTP) return;

    // Brought back: the terminal taken again and the screen as it was.
    shell.fg();
    ASSERT_TRUE(settingsAre(session, raw, "the program's settings again"));
    ASSERT_TRUE(session.waitFor([&] { return session.row(c.messageRow) != c.message; }, "the screen repainted"));
    ASSERT_TRUE(session.waitForCursor(cursorLine, cursorColumn));
    for (int line = 1; line <= cursorLine; ++line)
        EXPECT_EQ(session.row(line), programsRows[static_cast<std::size_t>(line - 1)]) << "line " << line;
}

INSTANTIATE_TEST_SUITE_P(
    Signals, ShellMessageTest,
    ::testing::Values(ShellMessageCase{"StopAtTheTitle", false, SIGTSTP, "stopped", "Stopped", 19, "? AC"},
                      ShellMessageCase{"EndAtTheTitle", false, SIGTERM, "killed", "Terminated", 19, "? AC"},
                      ShellMessageCase{"StopOnTheLastLine", true, SIGTSTP, "stopped", "Stopped", 24, "xx"},
                      ShellMessageCase{"HangUpOnTheLastLine", true, SIGHUP, "killed", "Hangup", 24, "xx"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JobControlTest, ABurstOfStopsAndContinuesLeavesTheProgramRunning)
{
    JobShell shell(programOptions());
    PtySession& session = shell.session();
    const termios raw = typeTheStartOfAName(session);
    for (int pair = 0; pair < 100; ++pair) {
        // The next stop comes while the last repaint may still be on its way.
        shell.signalJob(SIGTSTP);
        ASSERT_EQ(shell.nextReport(), report("stopped", SIGTSTP)) << "pair " << pair;
        ASSERT_TRUE(sameSettings(session.settingsNow(), session.settingsAtStart())) << "stopped raw, pair " << pair;
        shell.fg();
        ASSERT_TRUE(settingsAre(session, raw, "raw while running")) << "pair " << pair;
    }
    ASSERT_TRUE(
        session.waitFor([&] { return session.row(19).empty() && session.cursorLine() == 18; }, "the screen repainted"));
    EXPECT_EQ(session.row(5), "                  Kelvaro");
    EXPECT_EQ(session.row(18), "? AC");
    session.type("ME\r");
    ASSERT_TRUE(session.waitForRow(20, "?"));
    EXPECT_EQ(session.row(18), "? ACME");
}

// Continued in the background the program leaves the terminal to the shell:
// it stops again, as the kernel stops a background job that would change the
// terminal, writes nothing and changes no setting until brought back.
TEST(JobControlTest, ContinuedInTheBackgroundItWaitsStoppedForTheForeground)
{
    JobShell shell(programOptions());
    PtySession& session = shell.session();
    const termios raw = typeTheStartOfAName(session);
    ASSERT_NO_FATAL_FAILURE(stopByTheShell(shell));
    const std::size_t stoppedAt = session.output().size();

    shell.bg();
    ASSERT_EQ(shell.nextReport(), report("stopped", SIGTTOU));
    const std::string shellsWords = "\r\nStopped\r\n";
    ASSERT_TRUE(session.waitFor([&] { return session.output().size() >= stoppedAt + shellsWords.size(); },
                                "the shell's report of the second stop"));
    EXPECT_EQ(session.output().substr(stoppedAt), shellsWords) << "the program wrote in the background";
    EXPECT_TRUE(sameSettings(session.settingsNow(), session.settingsAtStart()));

    shell.fg();
    ASSERT_TRUE(settingsAre(session, raw, "the program's settings again"));
    ASSERT_TRUE(
        session.waitFor([&] { return session.row(19).empty() && session.cursorLine() == 18; }, "the screen repainted"));
    session.type("ME\r");
    ASSERT_TRUE(session.waitForRow(20, "?"));
    EXPECT_EQ(session.row(18), "? ACME");
}

// Started with SIGTTOU ignored, the kernel would let the program change the
// terminal from the background; continued there it still leaves the terminal
// alone and goes on waiting for a key, until its read from the background
// stops it (SIGTTIN).
TEST(JobControlTest, ContinuedInTheBackgroundWithSigttouIgnoredItLeavesTheTerminalAlone)
{
    SessionOptions options = programOptions();
    options.ignoredSignals = {SIGTTOU};
    JobShell shell(options);
    PtySession& session = shell.session();
    const termios raw = typeTheStartOfAName(session);
    ASSERT_NO_FATAL_FAILURE(stopByTheShell(shell));
    const std::size_t stoppedAt = session.output().size();

    shell.bg();
    // A line typed for the shell wakes the program's wait for a key.
    session.type("ME\r");
    ASSERT_EQ(shell.nextReport(), report("stopped", SIGTTIN));
    const std::string terminalsEchoAndShellsWords = "ME\r\n\r\nStopped\r\n";
    ASSERT_TRUE(
        session.waitFor([&] { return session.output().size() >= stoppedAt + terminalsEchoAndShellsWords.size(); },
                        "the shell's report of the second stop"));
    EXPECT_EQ(session.output().substr(stoppedAt), terminalsEchoAndShellsWords) << "the program wrote in the background";
    EXPECT_TRUE(sameSettings(session.settingsNow(), session.settingsAtStart()));

    shell.fg();
    ASSERT_TRUE(settingsAre(session, raw, "the program's settings again"));
    ASSERT_TRUE(session.waitForRow(18, "? ACME"));
    session.type("\r");
    EXPECT_TRUE(session.waitForRow(20, "?"));
}

// Stops (which the kernel discards here: the program leads its session) and
// continues all through the end: none of them takes the terminal again
// after the final restore. The terminal starts without ICRNL, so that an
// Enter that arrives while a stop has the terminal's settings in force is
// still the Enter. (A flood without end could keep the program in its
// handlers for ever: each try sends a bounded number.)
TEST(FinalRestoreTest, StopsAndContinuesDuringTheEndLeaveTheTerminalAsFound)
{
    SessionOptions options = programOptions();
    termios settings{};
    {
        PtySession probe{options};  // the kernel's defaults
        settings = probe.settingsAtStart();
    }
    settings.c_iflag &= ~tcflag_t(ICRNL);
    options.startSettings = settings;
    // In a sanitizer build the leak check at exit stops the program with
    // SIGSTOP to look at it, and a continue sent then takes that stop away,
    // leaving the check waiting for ever: no leak check here.
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    options.environment.emplace_back("ASAN_OPTIONS", std::string(sanitizerOptions != nullptr ? sanitizerOptions : "") +
                                                         ":detect_leaks=0");
    for (int attempt = 0; attempt < 20; ++attempt) {
        PtySession session{options};
        ASSERT_TRUE(session.waitForRow(18, "?"));
        session.type("ACME\r80\r100\r20\r");
        ASSERT_TRUE(session.waitForRow(24, "?"));
        session.type("n\r");
        for (int sent = 0; sent < 600 && session.running(); ++sent) {
            session.sendSignal(sent % 2 == 0 ? SIGTSTP : SIGCONT);
            session.pump();
        }
        ASSERT_TRUE(session.waitForExit().exitedWith(0));
        ASSERT_TRUE(sameSettings(session.settingsNow(), session.settingsAtStart()))
            << "attempt " << attempt << ": the terminal was taken again after the final restore";
    }
}

}  // namespace
}  // namespace kelvaro::test
