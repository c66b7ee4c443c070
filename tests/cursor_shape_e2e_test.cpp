// The terminal's own cursor shape, as a user meets it: whatever shape the
// terminal had before the program, it has again after each end and during a
// stop, because the program asks for it at start. Keys typed while the
// terminal answers are kept in order; answers that come too late are never
// entered; a terminal that does not answer costs a bounded wait and gets
// the terminal's default shape back, as before the question was asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "support/job_shell.h"
#include "support/pty_session.h"

namespace kelvaro::test {
namespace {

constexpr std::string_view question = "\x1bP$q q\x1b\\\x1b[c";

// The cursor as the terminal draws it.
struct Look {
    TerminalCursorShape shape = TerminalCursorShape::block;
    bool blinking = true;
    bool operator==(const Look&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Look& look)
{
    const char* shapes[] = {"block", "underline", "bar"};
    return out << (look.blinking ? "a blinking " : "a steady ") << shapes[static_cast<int>(look.shape)];
}

Look lookOf(const PtySession& session) { return {session.screen().cursorShape(), session.screen().cursorBlinking()}; }

// The look of CSI n SP q: 0 and 1 a blinking block, then steady and blinking
// in turn, block, underline, bar. Without a style of its own the emulator
// starts with a blinking block.
Look lookOfStyle(std::optional<int> style)
{
    const int n = style.value_or(1);
    const TerminalCursorShape shapes[] = {TerminalCursorShape::block, TerminalCursorShape::underline,
                                          TerminalCursorShape::bar};
    if (n <= 1) return {};
    return {shapes[(n - 1) / 2], n % 2 == 1};
}

// Line entry shows an underline while an answer is typed in overwrite mode.
const Look lineEntryLook{TerminalCursorShape::underline, true};

testing::AssertionResult looks(PtySession& session, const Look& expected, const char* when)
{
    std::ostringstream what;
    what << "the cursor " << when << " to be " << expected;
    const testing::AssertionResult result = session.waitFor([&] { return lookOf(session) == expected; }, what.str());
    if (result) return result;
    return testing::AssertionFailure() << result.message() << "it is " << lookOf(session);
}

SessionOptions terminalWith(std::optional<int> style, TerminalAnswers answers = TerminalAnswers::atOnce)
{
    SessionOptions options = programOptions();
    options.terminalCursorStyle = style;
    options.answers = answers;
    return options;
}

// The first question, "AC" typed: the cursor after it, in line entry's
// shape.
testing::AssertionResult typeTheStartOfAName(PtySession& session)
{
    if (auto asked = session.waitForRow(18, "?"); !asked) return asked;
    session.type("AC");
    if (auto shown = session.waitForRow(18, "? AC"); !shown) return shown;
    if (auto at = session.waitForCursor(18, 5); !at) return at;
    return looks(session, lineEntryLook, "in line entry");
}

// The first answer finished after its "AC", and the rest of the pass to its
// normal end.
testing::AssertionResult finishThePass(PtySession& session)
{
    session.type("ME");
    if (auto shown = session.waitForRow(18, "? ACME"); !shown) return shown;
    session.type("\r80\r100\r20\rN\r");
    return testing::AssertionSuccess();
}

// The shape sequence sent last (CSI n SP q), or "" for none.
std::string lastShapeSent(const std::string& output)
{
    std::string last;
    for (std::size_t at = output.find("\x1b["); at != std::string::npos; at = output.find("\x1b[", at + 1)) {
        std::size_t end = at + 2;
        while (end < output.size() && output[end] >= '0' && output[end] <= '9') ++end;
        if (output.compare(end, 2, " q") == 0) last = output.substr(at, end + 2 - at);
    }
    return last;
}

// ---- each style, at each end and across a stop --------------------------

enum class End { normal, sigterm, stop };

struct StyleCase {
    std::optional<int> style;  // none: the emulator's own
    End end;
};

std::string caseName(const StyleCase& c)
{
    const char* ends[] = {"NormalEnd", "Sigterm", "StopAndContinue"};
    return (c.style ? "Style" + std::to_string(*c.style) : std::string("EmulatorsOwn")) + "_" +
           ends[static_cast<int>(c.end)];
}

void PrintTo(const StyleCase& c, std::ostream* out) { *out << caseName(c); }

class TerminalStyleTest : public ::testing::TestWithParam<StyleCase> {};

TEST_P(TerminalStyleTest, TheCursorLooksAsBeforeTheProgram)
{
    const StyleCase& c = GetParam();
    const Look before = lookOfStyle(c.style);
    if (c.end == End::stop) {
        JobShell shell(terminalWith(c.style));
        PtySession& session = shell.session();
        ASSERT_TRUE(typeTheStartOfAName(session));
        const termios raw = session.settingsNow();
        shell.signalJob(SIGTSTP);
        ASSERT_EQ(shell.nextReport(), "stopped " + std::to_string(SIGTSTP));
        EXPECT_TRUE(looks(session, before, "while the program is stopped"));
        shell.fg();
        ASSERT_TRUE(session.waitFor([&] { return sameSettings(session.settingsNow(), raw); }, "raw input again"));
        ASSERT_TRUE(session.waitForRow(18, "? AC"));
        ASSERT_TRUE(looks(session, lineEntryLook, "in line entry again"));
        ASSERT_TRUE(finishThePass(session));
        ASSERT_EQ(shell.nextReport(), "exited 0");
        EXPECT_TRUE(looks(session, before, "after the end"));
        return;
    }
    PtySession session(terminalWith(c.style));
    ASSERT_EQ(lookOf(session), before) << "the emulator before the program";
    ASSERT_TRUE(typeTheStartOfAName(session));
    if (c.end == End::sigterm) {
        session.sendSignal(SIGTERM);
        const ExitStatus status = session.waitForExit();
        EXPECT_EQ(status.kind, ExitStatus::signalled) << status.describe();
    } else {
        ASSERT_TRUE(finishThePass(session));
        EXPECT_TRUE(session.waitForExit().exitedWith(0));
    }
    EXPECT_TRUE(looks(session, before, "after the end"));
}

std::vector<StyleCase> styleCases()
{
    std::vector<StyleCase> cases;
    for (End end : {End::normal, End::sigterm, End::stop}) {
        cases.push_back({std::nullopt, end});
        for (int style = 1; style <= 6; ++style) cases.push_back({style, end});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Styles, TerminalStyleTest, ::testing::ValuesIn(styleCases()),
                         [](const auto& info) { return caseName(info.param); });

// ---- a terminal that does not answer -----------------------------------

// The wait runs out: the end gives back the terminal's default shape, as
// before the question was asked, and the keys typed meanwhile are the first
// answer's.
TEST(SilentTerminalTest, TheDefaultShapeAtTheEndAndNoKeyLost)
{
    PtySession session(terminalWith(6, TerminalAnswers::never));
    ASSERT_TRUE(session.waitFor([&] { return session.output().find(question) != std::string::npos; }, "the question"));
    session.type("AC");
    ASSERT_TRUE(session.waitForRow(18, "? AC"));
    ASSERT_TRUE(finishThePass(session));
    EXPECT_TRUE(session.waitForExit().exitedWith(0));
    EXPECT_EQ(lastShapeSent(session.output()), "\x1b[0 q");
    EXPECT_TRUE(looks(session, Look{}, "after the end"));
}

// ---- keys typed while the terminal answers -------------------------------

// The answers held back until keys are typed around them, every way they
// can meet in the reads: the keys stay in order, with nothing of the answers
// among them, and the style in the answers is taken (a steady underline
// after the end).
struct TypeAheadCase {
    const char* name;
    // The bytes the terminal receives, in writes: {style} and {attributes}
    // stand for the two answers; a write firstScreen waits for the first
    // screen instead.
    std::vector<std::string> writes;
};

const std::string firstScreen = "(the first screen)";

void PrintTo(const TypeAheadCase& c, std::ostream* out) { *out << c.name; }

std::string withAnswers(std::string text, const std::vector<std::string>& answers)
{
    for (const auto& [mark, answer] : {std::pair{std::string("{style}"), answers.at(0)},
                                       std::pair{std::string("{attributes}"), answers.at(1)}})
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), answer);
    return text;
}

class TypeAheadTest : public ::testing::TestWithParam<TypeAheadCase> {};

TEST_P(TypeAheadTest, KeysTypedWhileTheTerminalAnswersAreKeptInOrder)
{
    const TypeAheadCase& c = GetParam();
    PtySession session(terminalWith(4, TerminalAnswers::held));
    ASSERT_TRUE(session.waitFor([&] { return session.output().find(question) != std::string::npos; }, "the question"));
    const std::vector<std::string> answers = session.takeHeldAnswers();
    ASSERT_EQ(answers.size(), 2u) << "the style's answer, then the attributes'";
    for (const std::string& write : c.writes) {
        if (write == firstScreen) {
            ASSERT_TRUE(session.waitForRow(18, "?"));
            ASSERT_TRUE(session.waitForCursor(18, 3));
            continue;
        }
        session.type(withAnswers(write, answers));
        session.pump();
    }
    ASSERT_TRUE(session.waitForRow(18, "? ACME"));
    EXPECT_EQ(session.row(17), "  Enter name or symbol of stock");
    session.type("\r80\r100\r20\rN\r");
    EXPECT_TRUE(session.waitForExit().exitedWith(0));
    EXPECT_EQ(lastShapeSent(session.output()), "\x1b[4 q");
    EXPECT_TRUE(looks(session, lookOfStyle(4), "after the end"));
}

const std::string left(keys::left);

INSTANTIATE_TEST_SUITE_P(
    Arrivals, TypeAheadTest,
    ::testing::Values(TypeAheadCase{"KeysBeforeTheAnswers", {"ACME", "{style}", "{attributes}"}},
                      TypeAheadCase{"KeysAroundAndBetweenInOneWrite", {"A{style}CM{attributes}E"}},
                      TypeAheadCase{"AnArrowKeyBetweenTheAnswers", {"ACE{style}" + left + "{attributes}ME"}},
                      TypeAheadCase{"AnArrowKeyRightBeforeTheAnswer", {"ACE" + left + "{style}{attributes}ME"}},
                      TypeAheadCase{"KeysAfterTheAnswersInTheSameWrite", {"{style}{attributes}ACME"}},
                      // The Esc key, once no byte has followed it in time.
                      TypeAheadCase{"AnEscBeforeTheAnswers", {"\x1b{style}{attributes}", firstScreen, "ACME"}},
                      TypeAheadCase{"AnswersInPieces", {"AC\x1bP1$", "r4 q\x1b", "\\M\x1b[?1;", "2cE"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- answers that come too late ------------------------------------------

// Answers that come after the wait has run out are no keys: nothing of them
// is entered, the cursor does not move (the answer comes in the middle of
// the line, where a cursor key would show), and the style is not taken
// (the default shape at the end).
struct LateCase {
    const char* name;
    std::string answer;  // {style} and {attributes} as above
};

void PrintTo(const LateCase& c, std::ostream* out) { *out << c.name; }

class LateAnswerTest : public ::testing::TestWithParam<LateCase> {};

TEST_P(LateAnswerTest, IsNeitherEnteredNorTaken)
{
    PtySession session(terminalWith(6, TerminalAnswers::held));
    // The first screen comes once the wait has run out.
    ASSERT_TRUE(session.waitForRow(18, "?"));
    ASSERT_TRUE(session.waitForCursor(18, 3));
    const std::vector<std::string> answers = session.takeHeldAnswers();
    ASSERT_EQ(answers.size(), 2u);
    session.type("ZC");
    session.type(left);
    session.type(left);
    ASSERT_TRUE(session.waitForCursor(18, 3));
    session.type(withAnswers(GetParam().answer, answers));
    session.type("A");
    session.type(keys::end);
    ASSERT_TRUE(session.waitForCursor(18, 5));
    ASSERT_TRUE(session.waitForRow(18, "? AC"));
    ASSERT_TRUE(finishThePass(session));
    EXPECT_TRUE(session.waitForExit().exitedWith(0));
    EXPECT_EQ(lastShapeSent(session.output()), "\x1b[0 q");
    EXPECT_TRUE(looks(session, Look{}, "after the end"));
}

INSTANTIATE_TEST_SUITE_P(Attributes, LateAnswerTest,
                         ::testing::Values(LateCase{"TheEmulatorsAttributes", "{attributes}"},
                                           LateCase{"AnXtermsAttributes", "\x1b[?62;22c"},
                                           LateCase{"AVt100sAttributes", "\x1b[?1;2c"}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Style, LateAnswerTest,
                         ::testing::Values(LateCase{"TheStyle", "{style}"},
                                           LateCase{"BothAnswers", "{style}{attributes}"},
                                           LateCase{"AnInvalidRequest", "\x1bP0$r\x1b\\"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the wait's bound, by its structure ----------------------------------

std::string temporaryPath(const std::string& what)
{
    return ::testing::TempDir() + "kelvaro-shape-" + std::to_string(::getpid()) + "-" + what;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// The wait's calls as strace saw them, each line as strace writes it: from
// the question's write on, the polls of the keyboard and its reads, to the
// read of the attributes' answer or the poll that timed out.
std::vector<std::string> callsOfTheWait(const std::string& trace)
{
    std::vector<std::string> calls;
    std::istringstream lines(trace);
    bool asked = false;
    for (std::string line; std::getline(lines, line);) {
        if (!asked) {
            asked = line.rfind("write(1, \"\\33P$q q\\33\\\\\\33[c\"", 0) == 0;
            continue;
        }
        calls.push_back(line);
        const bool attributes = line.rfind("read(0, ", 0) == 0 && line.find("\\33[?") != std::string::npos;
        if (attributes || line.find("= 0 (Timeout)") != std::string::npos || line.rfind("write(", 0) == 0) break;
    }
    return calls;
}

struct WaitCase {
    const char* name;
    TerminalAnswers answers;
};

void PrintTo(const WaitCase& c, std::ostream* out) { *out << c.name; }

class TracedWaitTest : public ::testing::TestWithParam<WaitCase> {};

// Every poll of the wait looks at the keyboard alone and waits at most the
// time left of 100 ms, never longer than the one before it; the wait ends
// on the attributes' answer or on a poll that timed out.
TEST_P(TracedWaitTest, EachPollWaitsAtMostTheTimeLeftOfAHundredMilliseconds)
{
    const std::string traceFile = temporaryPath("trace");
    SessionOptions options = terminalWith(std::nullopt, GetParam().answers);
    options.prefix = {KELVARO_STRACE, "-o", traceFile, "-e", "trace=poll,ppoll,read,write"};
    {
        PtySession session(options);
        ASSERT_TRUE(session.waitForRow(18, "?"));
        session.type("N\r80\r100\r20\rN\r");
        EXPECT_TRUE(session.waitForExit().exitedWith(0));
    }
    const std::vector<std::string> calls = callsOfTheWait(readFile(traceFile));
    std::remove(traceFile.c_str());
    ASSERT_FALSE(calls.empty()) << "no question, or no wait after it";
    int previous = 100;
    int polls = 0;
    for (const std::string& call : calls) {
        ASSERT_NE(call.rfind("write(", 0), 0u) << "the screen drawn before the wait ended";
        if (call.rfind("read(0, ", 0) == 0) continue;
        constexpr std::string_view poll = "poll([{fd=0, events=POLLIN}], 1, ";
        ASSERT_EQ(call.rfind(poll, 0), 0u) << "a call other than the keyboard's poll and read: " << call;
        const int timeout = std::stoi(call.substr(poll.size()));
        EXPECT_GE(timeout, 0) << call;
        EXPECT_LE(timeout, previous) << call;
        previous = timeout;
        ++polls;
    }
    EXPECT_GT(polls, 0);
    if (GetParam().answers == TerminalAnswers::never) {
        EXPECT_NE(calls.back().find("= 0 (Timeout)"), std::string::npos) << calls.back();
    } else {
        EXPECT_EQ(calls.back().rfind("read(0, ", 0), 0u) << calls.back();
        EXPECT_NE(calls.back().find("\\33[?1;2c"), std::string::npos) << calls.back();
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, TracedWaitTest,
                         ::testing::Values(WaitCase{"Answering", TerminalAnswers::atOnce},
                                           WaitCase{"Silent", TerminalAnswers::never}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- where the terminal is not asked -------------------------------------

// Asked only when both standard handles are the terminal, it shows the
// screen and it takes CSI n SP q. Elsewhere the question would land in a
// file, or on a terminal that shows it as text or has its own shapes.
struct NotAskedCase {
    const char* name;
    Environment environment;
    bool answersFromAFile = false;
    bool outputToAFile = false;
};

void PrintTo(const NotAskedCase& c, std::ostream* out) { *out << c.name; }

class NotAskedTest : public ::testing::TestWithParam<NotAskedCase> {};

TEST_P(NotAskedTest, TheQuestionIsNotSent)
{
    const NotAskedCase& c = GetParam();
    SessionOptions options = terminalWith(6);
    options.environment = c.environment;
    const std::string answers = temporaryPath(std::string(c.name) + "-answers");
    const std::string report = temporaryPath(std::string(c.name) + "-report");
    if (c.answersFromAFile) {
        std::ofstream(answers) << "ACME\r\n80\r\n100\r\n20\r\nN\r\n";
        options.stdinFile = answers;
    }
    if (c.outputToAFile) options.stdoutFile = report;
    {
        PtySession session(options);
        // Typed ahead where the questions go to the file.
        if (!c.answersFromAFile && !c.outputToAFile) {
            ASSERT_TRUE(session.waitForText("?"));
        }
        if (!c.answersFromAFile) session.type("ACME\r80\r100\r20\rN\r");
        EXPECT_TRUE(session.waitForExit().exitedWith(0));
        EXPECT_EQ(session.output().find("\x1bP"), std::string::npos);
        EXPECT_EQ(session.output().find("\x1b[c"), std::string::npos);
        if (c.outputToAFile) {
            const std::string written = readFile(report);
            EXPECT_NE(written.find("? N"), std::string::npos) << written;
            EXPECT_EQ(written.find('\x1b'), std::string::npos);
        }
        // The terminal keeps its own shape: nothing changed it.
        EXPECT_EQ(lookOf(session), lookOfStyle(6));
    }
    std::remove(answers.c_str());
    std::remove(report.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Handles, NotAskedTest,
    ::testing::Values(NotAskedCase{"AnswersFromAFile", {}, true, false},
                      NotAskedCase{"OutputToAFile", {}, false, true},
                      NotAskedCase{"DumbTerminal", {{"TERM", "dumb"}}},
                      NotAskedCase{"NoTerm", {{"TERM", std::nullopt}}},
                      NotAskedCase{"LinuxConsole", {{"TERM", "linux"}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvaro::test
