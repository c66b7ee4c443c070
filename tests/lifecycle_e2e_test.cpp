// The ends of the program as a user sees them: error reports, the break, the
// key pause, NO87, and a terminal given back exactly as it was found after
// every end, the program's own and those from outside.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/pty_session.h"
#include "support/signal_names.h"

namespace kelvaro::test {
namespace {

constexpr const char* hitAnyKey = "Hit any key to return to system";

// Every end gives the terminal back: settings as found, cursor visible, and
// the whole screen to scroll, so that what the shell writes next on the
// bottom row scrolls everything up. Checked last: it writes on the screen.
void expectTerminalGivenBack(PtySession& session)
{
    EXPECT_TRUE(sameSettings(session.settingsNow(), session.settingsAtStart()));
    EXPECT_TRUE(session.cursorVisible());
    session.writeAsTheNextProgram("\x1b[25Hnext\n");
    EXPECT_EQ(session.row(24), "next") << "the scroll region is not the whole screen";
    EXPECT_EQ(session.row(25), "");
}

// Keys typed during the pause's short idle wait are thrown away with the
// type-ahead; a key that is to end the pause comes well after it.
void answerThePause(PtySession& session, std::string_view key)
{
    session.waitForQuiet(600ms);
    session.type(key);
}

void typeTitle(PtySession& session, const std::string& answers)
{
    ASSERT_TRUE(session.waitForRow(18, "?"));
    session.type(answers);
}

// A file of its own for one test (the tests run side by side), holding the
// given bytes; removed at the end.
class ScratchFile {
public:
    explicit ScratchFile(std::string_view bytes = {})
    {
        path_ = ::testing::TempDir() + "kelvaro-lifecycle-XXXXXX";
        const int fd = ::mkstemp(path_.data());
        EXPECT_GE(fd, 0);
        if (fd < 0) return;
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }
    ~ScratchFile() { ::unlink(path_.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& path() const { return path_; }
    std::string bytes() const
    {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    std::string path_;
};

// The keys from the terminal, standard output into a file: the keys are
// typed once the program has the terminal in raw mode (before, the line
// discipline would turn Enter into LF), and nothing is typed after them.
struct TypedIntoAFile {
    ExitStatus status;
    std::string file;      // what the program wrote to standard output
    std::string terminal;  // what it wrote to the terminal
    std::string echoRow;   // the terminal's first row at the end
    int cursorLine = 0;    // and its cursor
    int cursorColumn = 0;
};

TypedIntoAFile typeWithTheOutputInAFile(const std::string& keys)
{
    ScratchFile output;
    SessionOptions options = programOptions();
    options.stdoutFile = output.path();
    PtySession session{options};
    TypedIntoAFile run;
    EXPECT_TRUE(session.waitFor([&] { return !(session.settingsNow().c_lflag & ICANON); }, "raw mode"));
    session.type(keys);
    run.status = session.waitForExit();
    run.file = output.bytes();
    run.terminal = session.output();
    run.echoRow = session.row(1);
    run.cursorLine = session.cursorLine();
    run.cursorColumn = session.cursorColumn();
    EXPECT_TRUE(sameSettings(session.settingsNow(), session.settingsAtStart()));
    return run;
}

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

struct ErrorEnd {
    const char* name;
    const char* answers;  // the title screen's four answers
    int reportRow;
    const char* report;
};

void PrintTo(const ErrorEnd& end, std::ostream* out) { *out << end.name; }

// The report stands on the row below the fault's line, then an empty row,
// the pause, and after the key the cursor one row further down.
class ErrorEndTest : public ::testing::TestWithParam<ErrorEnd> {};

TEST_P(ErrorEndTest, ReportPauseAndTheTerminalGivenBack)
{
    const ErrorEnd& end = GetParam();
    PtySession session{programOptions()};
    typeTitle(session, end.answers);
    ASSERT_TRUE(session.waitForRow(end.reportRow + 2, hitAnyKey));
    EXPECT_EQ(session.row(end.reportRow), end.report);
    EXPECT_EQ(session.row(end.reportRow + 1), "");
    EXPECT_EQ(session.row(end.reportRow - 1), "");
    EXPECT_TRUE(session.running());
    answerThePause(session, "x");
    const ExitStatus status = session.waitForExit();
    EXPECT_TRUE(status.exitedWith(1)) << status.describe();
    EXPECT_EQ(session.cursorLine(), end.reportRow + 3);
    EXPECT_EQ(session.cursorColumn(), 1);
    EXPECT_EQ(session.row(25), "");
    expectTerminalGivenBack(session);
}

// With standard output in a file the report is the file's last line and
// no key pause follows: the program ends without waiting for a key.
TEST_P(ErrorEndTest, IntoARedirectedOutputWithoutAPause)
{
    const ErrorEnd& end = GetParam();
    const TypedIntoAFile run = typeWithTheOutputInAFile(end.answers);
    EXPECT_TRUE(run.status.exitedWith(1)) << run.status.describe();
    EXPECT_TRUE(endsWith(run.file, std::string("\r\n") + end.report + "\r\n")) << run.file;
    EXPECT_EQ(run.file.find(hitAnyKey), std::string::npos);
    EXPECT_EQ(run.terminal.find(hitAnyKey), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Figures, ErrorEndTest,
    ::testing::Values(
        ErrorEnd{"FirstDivisionByZero", "ACME\r80\r0\r20\r", 5,
                 "Division by zero in module KELVARO  at address 0C2F:00E9"},
        ErrorEnd{"FirstZeroByZero", "ACME\r0\r0\r0\r", 5, "Overflow in module KELVARO  at address 0C2F:00E9"},
        ErrorEnd{"FirstStoreOverflow", "A\r1E+37\r1\r1\r", 5, "Overflow in module KELVARO  at address 0C2F:00F1"},
        ErrorEnd{"FirstOverASubnormalHigh", "A\r1\r1E-40\r1\r", 5, "Overflow in module KELVARO  at address 0C2F:00F1"},
        ErrorEnd{"SecondDivisionByZero", "ACME\r0\r100\r20\r", 9,
                 "Division by zero in module KELVARO  at address 0C2F:0163"},
        ErrorEnd{"SecondZeroByZero", "ACME\r0\r100\r0\r", 9, "Overflow in module KELVARO  at address 0C2F:0163"},
        ErrorEnd{"SecondStoreOverflow", "A\r1\r1\r1E+37\r", 9, "Overflow in module KELVARO  at address 0C2F:016B"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ErrorReportTest, SecondFigureFaultFollowsLineSeven)
{
    PtySession session{programOptions()};
    typeTitle(session, "A\r1\r1\r1E+37\r");
    ASSERT_TRUE(session.waitForRow(11, hitAnyKey));
    EXPECT_EQ(session.row(4), "A is, at this time, selling for 1");
    EXPECT_EQ(session.row(7), "                          (1)   0 % below it's past 5 year HIGH");
}

// The pause waits a little before it throws the type-ahead away: a key
// still being typed as the program ended, or just after, does not end it.
TEST(ErrorReportTest, KeysTypedBeforeThePauseOrJustAfterItsTextDoNotEndIt)
{
    PtySession session{programOptions()};
    typeTitle(session, "ACME\r80\r0\r20\rabc");  // "abc" typed ahead of the report
    ASSERT_TRUE(session.waitForRow(7, hitAnyKey));
    std::this_thread::sleep_for(20ms);
    session.type("k");
    session.waitForQuiet(600ms);
    EXPECT_TRUE(session.running());
    answerThePause(session, "\x1b[A");  // a key that sends a sequence is one key
    EXPECT_TRUE(session.waitForExit().exitedWith(1));
    expectTerminalGivenBack(session);
}

// A break typed during an answer: "*Break*" right behind the typed
// characters, the pause on the next row, and after its key the cursor at the
// start of a row below.
struct KeysOnceShown {
    int row;
    std::string text;  // shown on the row
    std::string keys;
};

struct BreakWithThePause {
    const char* name;
    std::vector<KeysOnceShown> keys;
    int pauseRow;
    std::vector<std::pair<int, std::string>> rowsBeforeTheKey;
    std::string pauseKey;
    std::vector<std::pair<int, std::string>> rowsAfter;  // after the end
    int cursorLine;                                      // column 1
};

void PrintTo(const BreakWithThePause& end, std::ostream* out) { *out << end.name; }

std::vector<BreakWithThePause> breaksWithThePause()
{
    return {
        // The cursor not at the end of the answer; Ctrl+C answers the pause
        // too.
        {"FollowsTheAnswer",
         {{18, "?", "ACME\r8"}, {20, "? 8", std::string("0\x1b[D") + "\x03"}},
         21,
         {{20, "? 80*Break*"}},
         "\x03",
         {},
         22},
        // The pause text goes to the bottom line, and its closing CR LF
        // scrolls the whole screen.
        {"OnTheLastTextLineThePauseScrollsTheWholeScreen",
         {{18, "?", "ACME\r80\r100\r12\x03"}},
         25,
         {{24, "? 12*Break*"}},
         " ",
         {{23, "? 12*Break*"}, {24, hitAnyKey}, {4, "                  Kelvaro"}, {25, ""}},
         24},
    };
}

class BreakWithThePauseTest : public ::testing::TestWithParam<BreakWithThePause> {};

TEST_P(BreakWithThePauseTest, TheWordThePauseAndTheTerminalGivenBack)
{
    const BreakWithThePause& end = GetParam();
    PtySession session{programOptions()};
    for (const KeysOnceShown& part : end.keys) {
        ASSERT_TRUE(session.waitForRow(part.row, part.text));
        session.type(part.keys);
    }
    ASSERT_TRUE(session.waitForRow(end.pauseRow, hitAnyKey));
    for (const auto& [row, text] : end.rowsBeforeTheKey) EXPECT_EQ(session.row(row), text) << "row " << row;
    answerThePause(session, end.pauseKey);
    EXPECT_TRUE(session.waitForExit().exitedWith(130));
    for (const auto& [row, text] : end.rowsAfter) EXPECT_EQ(session.row(row), text) << "row " << row;
    EXPECT_EQ(session.cursorLine(), end.cursorLine);
    EXPECT_EQ(session.cursorColumn(), 1);
    expectTerminalGivenBack(session);
}

INSTANTIATE_TEST_SUITE_P(Ends, BreakWithThePauseTest, ::testing::ValuesIn(breaksWithThePause()),
                         [](const auto& info) { return std::string(info.param.name); });

// The answers from a file, the screen on the terminal: no key pause, so
// "*Break*" ends its own line, and the shell's prompt comes on the line
// below it, also when that is the bottom line.
struct BreakFromAFile {
    const char* name;
    std::string answers;
    std::vector<std::pair<int, std::string>> rows;  // after the end
    int cursorLine;                                 // column 1
};

void PrintTo(const BreakFromAFile& end, std::ostream* out) { *out << end.name; }

class BreakFromAFileTest : public ::testing::TestWithParam<BreakFromAFile> {};

TEST_P(BreakFromAFileTest, TheWordStaysAndTheShellGoesOnBelowIt)
{
    const BreakFromAFile& end = GetParam();
    ScratchFile answers(end.answers);
    SessionOptions options = programOptions();
    options.stdinFile = answers.path();
    PtySession session{options};
    const ExitStatus status = session.waitForExit();
    EXPECT_TRUE(status.exitedWith(130)) << status.describe();
    for (const auto& [row, text] : end.rows) EXPECT_EQ(session.row(row), text) << "row " << row;
    EXPECT_EQ(session.cursorLine(), end.cursorLine);
    EXPECT_EQ(session.cursorColumn(), 1);
    session.writeAsTheNextProgram("$ prompt");
    EXPECT_EQ(session.row(end.cursorLine), "$ prompt");
    for (const auto& [row, text] : end.rows)
        if (row != end.cursorLine) {
            EXPECT_EQ(session.row(row), text) << "row " << row;
        }
    session.writeAsTheNextProgram("\r\n");
    expectTerminalGivenBack(session);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, BreakFromAFileTest,
    ::testing::Values(
        BreakFromAFile{
            "AtTheFirstQuestion", "A\x03", {{17, "  Enter name or symbol of stock"}, {18, "? A*Break*"}}, 19},
        BreakFromAFile{
            "OnTheLastTextLine", "ACME\r80\r100\r12\x03", {{23, "  5 year LOW"}, {24, "? 12*Break*"}, {25, ""}}, 25},
        // "? " and 76 characters: the word wraps onto the
        // bottom line, and its line end scrolls the screen.
        BreakFromAFile{"WrappedOntoTheBottomLine",
                       "ACME\r80\r100\r" + std::string(76, 'x') + "\x03",
                       {{22, "  5 year LOW"}, {23, "? " + std::string(76, 'x') + "*B"}, {24, "reak*"}, {25, ""}},
                       25}),
    [](const auto& info) { return std::string(info.param.name); });

// The keys from the terminal, the output into a file: the file's last line
// ends in CR LF like every other, and no key is awaited. The terminal shows
// the answer as it was typed, and the line ended after it.
TEST(BreakTest, IntoARedirectedOutputTheLastLineEndsAndNoKeyIsAwaited)
{
    const TypedIntoAFile run = typeWithTheOutputInAFile("AC\x03");
    EXPECT_TRUE(run.status.exitedWith(130)) << run.status.describe();
    EXPECT_TRUE(endsWith(run.file, "\r\n  Enter name or symbol of stock\r\n? AC*Break*\r\n")) << run.file;
    EXPECT_EQ(run.echoRow, "AC");
    EXPECT_EQ(run.cursorLine, 2);
    EXPECT_EQ(run.cursorColumn, 1);
}

TEST(EndOfInputTest, RedirectedInputEndingGivesTheReportWithoutAPause)
{
    // Standard input from a file, the screen on the terminal.
    const std::string file = ::testing::TempDir() + "kelvaro-end-of-input-" + std::to_string(::getpid());
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("ACME\r80\r100\r", f);
    std::fclose(f);
    SessionOptions options = programOptions();
    options.stdinFile = file;
    PtySession session{options};
    const ExitStatus status = session.waitForExit();
    std::remove(file.c_str());
    EXPECT_TRUE(status.exitedWith(1)) << status.describe();
    // The fourth prompt on row 24: the report goes to the bottom line and
    // its CR LF scrolls the whole screen.
    EXPECT_EQ(session.row(23), "?");
    EXPECT_EQ(session.row(24), "Input past end of file in module KELVARO  at address 0C2F:00C4");
    EXPECT_EQ(session.row(25), "");
    EXPECT_EQ(session.cursorLine(), 24);
    EXPECT_EQ(session.cursorColumn(), 1);
    expectTerminalGivenBack(session);
}

TEST(No87Test, ValueWithoutLeadingBlanksIsTheFirstLine)
{
    RedirectOptions options = redirectedOptions();
    options.environment = {{"NO87", "   soft maths"}};
    options.input = "A\r1\r3\r1\rn\r";
    const RedirectedRun run = runRedirected(options);
    EXPECT_EQ(run.standardOutput.substr(0, 12), "soft maths\r\n");
    // The software arithmetic gives the same figures.
    EXPECT_NE(run.standardOutput.find("(1)   66.66666 %"), std::string::npos);

    options.environment = {{"no87", "lower case"}};
    EXPECT_EQ(runRedirected(options).standardOutput.substr(0, 2), "\r\n");
    options.environment = {{"NO87", "   "}};
    EXPECT_EQ(runRedirected(options).standardOutput.substr(0, 2), "\r\n");
}

TEST(No87Test, TheFirstScreenClearsTheValueOnTheTerminal)
{
    SessionOptions options = programOptions();
    options.environment = {{"NO87", " visible"}};
    PtySession session{options};
    ASSERT_TRUE(session.waitForRow(18, "?"));
    EXPECT_EQ(session.text().find("visible"), std::string::npos);
}

TEST(NormalEndTest, GivesTheTerminalBack)
{
    PtySession session{programOptions()};
    typeTitle(session, "ACME\r80\r100\r20\r");
    ASSERT_TRUE(session.waitForRow(24, "?"));
    session.type("\x14n\r");  // the legend on, then the normal end
    EXPECT_TRUE(session.waitForExit().exitedWith(0));
    EXPECT_EQ(session.row(25), "");
    expectTerminalGivenBack(session);
}

// A repeat answer that runs on past the last row's end scrolls the text
// window, which narrows the terminal's scroll region to the window's rows.
class OutsideSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(OutsideSignalTest, RestoresTheTerminalAndEndsByTheSameSignal)
{
    PtySession session{programOptions()};
    typeTitle(session, "ACME\r80\r100\r20\r");
    ASSERT_TRUE(session.waitForRow(24, "?"));
    session.type(std::string(80, 'x'));
    ASSERT_TRUE(session.waitForRow(24, "xx"));
    ASSERT_TRUE(session.waitForCursor(24, 3));
    session.sendSignal(GetParam());
    const ExitStatus status = session.waitForExit();
    EXPECT_EQ(status.kind, ExitStatus::signalled) << status.describe();
    EXPECT_EQ(status.signal, GetParam());
    // The cursor stays where the answer was being typed.
    EXPECT_EQ(session.row(24), "xx");
    EXPECT_EQ(session.cursorLine(), 24);
    EXPECT_EQ(session.cursorColumn(), 3);
    expectTerminalGivenBack(session);
}

INSTANTIATE_TEST_SUITE_P(Signals, OutsideSignalTest,
                         ::testing::Values(SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT),
                         [](const auto& info) { return signalName(info.param); });

// The key pause keeps the cursor hidden; an end from outside shows it.
TEST(OutsideSignalTest, DuringTheKeyPauseTheHiddenCursorIsShownAgain)
{
    PtySession session{programOptions()};
    typeTitle(session, "ACME\r80\r0\r20\r");
    ASSERT_TRUE(session.waitForRow(7, hitAnyKey));
    ASSERT_TRUE(session.waitFor([&] { return !session.cursorVisible(); }, "the cursor hidden in the pause"));
    session.sendSignal(SIGTERM);
    const ExitStatus status = session.waitForExit();
    EXPECT_EQ(status.kind, ExitStatus::signalled) << status.describe();
    EXPECT_EQ(session.row(7), hitAnyKey);
    // Where it stood: after the text.
    EXPECT_EQ(session.cursorLine(), 7);
    EXPECT_EQ(session.cursorColumn(), static_cast<int>(std::string_view(hitAnyKey).size()) + 1);
    expectTerminalGivenBack(session);
}

// The harness's program leads its own session, an orphaned process group
// in which the kernel discards a stop by SIGTSTP: the program gives the
// terminal back and takes it again at once, repainted, with nothing typed
// lost. (Real stops, under a shell, are tested with the job control.)
TEST(OutsideSignalTest, ADiscardedStopLeavesTheProgramWithItsTerminal)
{
    PtySession session{programOptions()};
    typeTitle(session, "AC");
    ASSERT_TRUE(session.waitForRow(18, "? AC"));
    const termios raw = session.settingsNow();
    const std::size_t before = session.output().size();
    session.sendSignal(SIGTSTP);
    // Repainted: the title shows again after what the stop wrote.
    ASSERT_TRUE(session.waitFor(
        [&] {
            return session.output().find("Kelvaro", before) != std::string::npos && session.cursorLine() == 18 &&
                   session.cursorColumn() == 5;
        },
        "the screen repainted"));
    EXPECT_TRUE(sameSettings(session.settingsNow(), raw));
    session.type("ME\r");
    ASSERT_TRUE(session.waitForRow(20, "?"));
    EXPECT_EQ(session.row(18), "? ACME");
}

// The emulator keeps its cells when it grows, so the terminal is first made
// small enough to lose some: only the program's repaint brings them back.
TEST(OutsideSignalTest, ResizeRepaintsTheModel)
{
    PtySession session{programOptions()};
    ASSERT_TRUE(session.waitForCursor(18, 3));
    const std::string version = "                                           Kelvaro, version 1.0";
    session.resize(30, 25);
    ASSERT_TRUE(session.waitForRow(8, version.substr(0, 30)));
    const std::size_t before = session.output().size();
    session.resize(100, 30);
    ASSERT_TRUE(session.waitFor([&] { return session.output().size() > before && session.row(8) == version; },
                                "the whole title screen again"));
    EXPECT_EQ(session.row(5), "                  Kelvaro");
    EXPECT_EQ(session.row(17), "  Enter name or symbol of stock");
    EXPECT_EQ(session.cursorLine(), 18);
    EXPECT_EQ(session.cursorColumn(), 3);
    session.type("X\r");
    EXPECT_TRUE(session.waitForRow(20, "?"));
}

TEST(HangUpTest, EndsQuietly)
{
    PtySession session{programOptions()};
    ASSERT_TRUE(session.waitForRow(18, "?"));
    session.hangUp();
    const ExitStatus status = session.waitForExit();
    EXPECT_NE(status.kind, ExitStatus::stillRunning) << status.describe();
}

}  // namespace
}  // namespace kelvaro::test
