// End to end through a real pseudo-terminal: first the harness itself on
// plain shell commands, then the console's screen operations driven by a
// small program, checked cell by cell against the terminal emulator.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <termios.h>
#include <tuple>
#include <unistd.h>

#include "support/pty_session.h"
#include "support/terminal_output.h"

namespace kelvaro::test {
namespace {

SessionOptions shell(const std::string& script, int columns = 80, int rows = 25)
{
    SessionOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", script};
    options.columns = columns;
    options.rows = rows;
    return options;
}

// ---- the harness ----

TEST(PtyHarness, ScreenCursorAndExitCode)
{
    PtySession s(shell("printf 'hello\\033[3;5Hw\\303\\266rld\\033[?25l'; exit 3"));
    ASSERT_TRUE(s.waitForRow(3, "    w\xc3\xb6rld"));
    EXPECT_EQ(s.row(1), "hello");
    EXPECT_EQ(s.row(1, true).size(), 80u);
    EXPECT_EQ(s.cell(3, 6), "\xc3\xb6");
    EXPECT_EQ(s.cell(3, 20), " ");
    EXPECT_TRUE(s.waitForCursor(3, 10));
    EXPECT_FALSE(s.cursorVisible());
    const ExitStatus status = s.waitForExit();
    EXPECT_TRUE(status.exitedWith(3)) << status.describe();
}

TEST(PtyHarness, SizeEnvironmentAndTypedInput)
{
    SessionOptions options =
        shell("stty size; echo \"$TERM/$LANG/${NO87-unset}/$EXTRA\"; read line; echo \"got $line\"", 132, 43);
    options.environment = {{"EXTRA", "x1"}, {"TERM", "vt100"}};
    PtySession s(options);
    ASSERT_TRUE(s.waitForRow(1, "43 132"));
    ASSERT_TRUE(s.waitForRow(2, "vt100/C.UTF-8/unset/x1"));
    s.typeSlowly("abc", std::chrono::milliseconds(5));
    s.type("\r");
    ASSERT_TRUE(s.waitForText("got abc"));
    EXPECT_TRUE(s.waitForExit().exitedWith(0));
    EXPECT_NE(s.output().find("got abc\r\n"), std::string::npos);  // the terminal's own ONLCR
}

TEST(PtyHarness, SettingsTheProgramLeavesAreReadable)
{
    PtySession s(shell("stty raw -echo; printf ready; sleep 30"));
    EXPECT_TRUE(s.settingsAtStart().c_lflag & ICANON);
    EXPECT_TRUE(s.settingsAtStart().c_lflag & ECHO);
    ASSERT_TRUE(s.waitForRow(1, "ready"));
    const termios now = s.settingsNow();
    EXPECT_FALSE(now.c_lflag & ICANON);
    EXPECT_FALSE(now.c_lflag & ECHO);
    s.sendSignal(SIGTERM);
    const ExitStatus status = s.waitForExit();
    EXPECT_EQ(status.kind, ExitStatus::signalled) << status.describe();
    EXPECT_EQ(status.signal, SIGTERM);
    // After the end the settings are still those the program left.
    EXPECT_FALSE(s.settingsNow().c_lflag & ICANON);
}

TEST(PtyHarness, ResizeAndHangUpReachTheProgram)
{
    PtySession s(shell("trap 'stty size' WINCH; printf 'ready\\r\\n'; while :; do sleep 0.02; done"));
    ASSERT_TRUE(s.waitForRow(1, "ready"));
    s.resize(100, 30);
    ASSERT_TRUE(s.waitForRow(2, "30 100"));
    EXPECT_EQ(s.screen().columns(), 100);
    s.hangUp();
    const ExitStatus status = s.waitForExit();
    EXPECT_EQ(status.kind, ExitStatus::signalled) << status.describe();
    EXPECT_EQ(status.signal, SIGHUP);
}

TEST(PtyHarness, EveryByteIsKeptWhenTheProgramEndsAtOnce)
{
    PtySession s(shell("i=0; while [ $i -lt 300 ]; do echo line$i; i=$((i+1)); done"));
    EXPECT_TRUE(s.waitForExit().exitedWith(0));
    EXPECT_NE(s.output().find("line299\r\n"), std::string::npos);
    EXPECT_EQ(s.row(24), "line299");
    EXPECT_EQ(s.screen().scrolledOff().size(), 276u);  // line0 .. line275
}

TEST(PtyHarness, WaitFailsEarlyWhenTheProgramEnds)
{
    PtySession s(shell("printf gone"));
    const auto result = s.waitForRow(1, "never");
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("gone"), std::string::npos);
}

TEST(PtyHarness, CharacterSplitBetweenReadsIsShownWhole)
{
    // Bare libvterm shows two replacement characters for this split.
    VtermScreen screen(20, 2);
    screen.feed("ab\xe2");
    screen.feed("\x89\xa1"
                "cd\xf0\x9f");
    screen.feed("\x98\x80");
    EXPECT_EQ(screen.row(1), "ab\xe2\x89\xa1"
                             "cd\xf0\x9f\x98\x80");
}

TEST(PtyHarness, RedirectedToPipesAndFiles)
{
    for (bool files : {false, true}) {
        RedirectOptions options;
        options.program = "/bin/sh";
        options.arguments = {"-c", "test -t 0 || echo notty; cat; echo err >&2; exit 4"};
        options.input = std::string(200000, 'k') + "end";
        options.stdinIsFile = files;
        options.stdoutIsFile = files;
        const RedirectedRun run = runRedirected(options);
        EXPECT_TRUE(run.status.exitedWith(4)) << run.status.describe();
        EXPECT_EQ(run.standardOutput, "notty\n" + options.input);
        EXPECT_EQ(run.standardError, "err\n");
        EXPECT_FALSE(run.timedOut);
    }
}

TEST(PtyHarness, RedirectedRunThatHangsIsKilled)
{
    RedirectOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", "sleep 30"};
    options.timeout = std::chrono::milliseconds(300);
    const RedirectedRun run = runRedirected(options);
    EXPECT_TRUE(run.timedOut);
    EXPECT_EQ(run.status.kind, ExitStatus::signalled);
}

// ---- the console's screen operations on a real terminal ----

const std::string driver = std::string(KELVARO_TOOLS_DIR) + "/console_driver_tool";

// The model the driver ended with.
struct Dump {
    int width = 0, height = 0, line = 0, column = 0;
    std::string cells;
    unsigned char cell(int l, int c) const
    {
        return static_cast<unsigned char>(cells[static_cast<std::size_t>((l - 1) * width + (c - 1))]);
    }
};

class DumpFile {
public:
    DumpFile()
    {
        char name[] = "/tmp/kelvaro-dump-XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd >= 0) ::close(fd);
        path = name;
    }
    ~DumpFile() { std::remove(path.c_str()); }
    Dump read() const
    {
        std::ifstream in(path, std::ios::binary);
        Dump d;
        in >> d.width >> d.height >> d.line >> d.column;
        in.get();  // the line's end
        std::ostringstream rest;
        rest << in.rdbuf();
        d.cells = rest.str();
        return d;
    }
    std::string path;
};

// Every cell the terminal shows is the model's, outside the model's cells
// it is blank, and the visible cursor stands where the screen cursor is
// (column W + 1 shows on the line's last cell). A terminal with fewer rows
// than the model shows the top lines, or the band that ends at the cursor's.
testing::AssertionResult terminalShowsModel(const PtySession& s, const Dump& d, bool utf8)
{
    if (d.cells.size() != static_cast<std::size_t>(d.width * d.height))
        return testing::AssertionFailure() << "no dump from the driver";
    const VtermScreen& screen = s.screen();
    const int top = std::max(0, d.line - screen.rows());
    for (int row = 1; row <= screen.rows(); ++row)
        for (int column = 1; column <= screen.columns(); ++column) {
            const int line = top + row;
            const bool inModel = line <= d.height && column <= d.width;
            const std::string expected = inModel ? shownGlyph(d.cell(line, column), utf8) : " ";
            if (screen.cell(row, column) != expected)
                return testing::AssertionFailure()
                       << "cell " << line << "," << column << " shows \"" << screen.cell(row, column) << "\" on row "
                       << row << ", not \"" << expected << "\" (code " << (inModel ? int(d.cell(line, column)) : 32)
                       << ")\n"
                       << screen.text();
        }
    if (!screen.cursorVisible()) return testing::AssertionFailure() << "the cursor is hidden";
    const int column = std::min({d.column, d.width, screen.columns()});
    if (screen.cursorLine() != d.line - top || screen.cursorColumn() != column)
        return testing::AssertionFailure() << "cursor at " << screen.cursorLine() << "," << screen.cursorColumn()
                                           << ", screen cursor at " << d.line << "," << d.column;
    return testing::AssertionSuccess();
}

// Terminal columns, rows, UTF-8, seed, operations, released at the end,
// output processing (OPOST) on as a new terminal has it.
using DriverCase = std::tuple<int, int, bool, unsigned, int, bool, bool>;

// A new terminal's settings, with output processing off: a line feed is
// then a bare line feed.
termios withoutOutputProcessing()
{
    PtySession probe(shell("true"));
    termios settings = probe.settingsAtStart();
    settings.c_oflag &= ~tcflag_t(OPOST);
    probe.waitForExit();
    return settings;
}
class ConsoleOnTerminal : public testing::TestWithParam<DriverCase> {};

TEST_P(ConsoleOnTerminal, TerminalShowsTheModel)
{
    const auto [columns, rows, utf8, seed, operations, release, outputProcessing] = GetParam();
    DumpFile dump;
    SessionOptions options;
    options.program = driver;
    options.arguments = {"random", std::to_string(seed), std::to_string(operations), dump.path};
    if (release) options.arguments.push_back("release");
    options.columns = columns;
    options.rows = rows;
    options.environment = {{"LANG", utf8 ? "C.UTF-8" : "C"}};
    if (!outputProcessing) options.startSettings = withoutOutputProcessing();
    PtySession s(options);
    const ExitStatus status = s.waitForExit(std::chrono::seconds(60));
    ASSERT_TRUE(status.exitedWith(0)) << status.describe();
    const Dump d = dump.read();
    // 80 x 25 whatever the terminal's size; 24 lines on a terminal of 24 rows.
    EXPECT_EQ(d.width, 80);
    EXPECT_EQ(d.height, rows == 24 ? 24 : 25);
    EXPECT_TRUE(terminalShowsModel(s, d, utf8));
    int bells = 0;
    EXPECT_TRUE(cleanTerminalOutput(s.output(), utf8, bells));
    EXPECT_EQ(bells, s.screen().bellCount());
    EXPECT_FALSE(s.screen().usedAlternateScreen());
    EXPECT_FALSE(s.screen().anyCellAttributes());
    if (release) {
        for (int column = 1; column <= d.width; ++column) EXPECT_EQ(d.cell(d.height, column), ' ');
        EXPECT_EQ(s.screen().cursorShape(), TerminalCursorShape::block);  // the emulator's default again
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ConsoleOnTerminal,
    testing::Values(DriverCase{80, 25, true, 1, 3000, false, true}, DriverCase{80, 25, false, 2, 3000, false, true},
                    DriverCase{80, 25, true, 3, 3000, true, true}, DriverCase{80, 24, true, 4, 3000, false, true},
                    DriverCase{132, 43, true, 5, 3000, false, true}, DriverCase{40, 25, false, 6, 3000, true, true},
                    DriverCase{80, 25, true, 7, 20000, false, true}, DriverCase{80, 25, true, 8, 3000, true, false},
                    DriverCase{40, 10, true, 9, 3000, false, true}, DriverCase{1, 1, false, 10, 3000, true, true},
                    DriverCase{80, 3, true, 11, 3000, true, false}));

TEST(ConsoleOnTerminal, FixedSequenceAsTheUserSeesIt)
{
    DumpFile dump;
    PtySession s(driver, {"script", dump.path});
    ASSERT_TRUE(s.waitForExit().exitedWith(0));
    const char* expected[] = {"a", "b", " 12.5", "? Y", ""};
    for (int line = 1; line <= 5; ++line) EXPECT_EQ(s.row(line), expected[line - 1]) << "line " << line;
    EXPECT_EQ(s.cursorLine(), 5);
    EXPECT_EQ(s.cursorColumn(), 1);
    EXPECT_TRUE(terminalShowsModel(s, dump.read(), true));
    // The earlier lines were cleared away, not scrolled off.
    EXPECT_TRUE(s.screen().scrolledOff().empty());
}

TEST(ConsoleStream, BytesOfTheFixedSequence)
{
    const std::string expected =
        "Stock comparison\r\n\r\n-3.25 \r\n" + std::string(78, 'x') + "\r\na\r\nb\r\n 12.5 \r\n? Y\r\n";
    for (bool file : {true, false}) {
        DumpFile dump;
        RedirectOptions options;
        options.program = driver;
        options.arguments = {"script", dump.path};
        options.stdoutIsFile = file;
        const RedirectedRun run = runRedirected(options);
        EXPECT_TRUE(run.status.exitedWith(0)) << run.status.describe();
        EXPECT_EQ(run.standardOutput, expected) << (file ? "to a file" : "to a pipe");
    }
}

TEST(ConsoleStream, RandomOperationsWriteNoTerminalControl)
{
    // Texts may hold any byte, so only what the console adds is checked: no
    // clearing, no cursor sequence, every line end a CR LF pair.
    DumpFile dump;
    RedirectOptions options;
    options.program = driver;
    options.arguments = {"random", "11", "3000", dump.path};
    options.stdoutIsFile = true;
    const RedirectedRun run = runRedirected(options);
    ASSERT_TRUE(run.status.exitedWith(0)) << run.status.describe();
    const std::string& out = run.standardOutput;
    EXPECT_GT(out.size(), 1000u);
    EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[?25"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[H"), std::string::npos);
    // A plain CR from a text is a line end in the stream too, so CR and LF
    // come in pairs except where a text held one of them itself: at least
    // the line ends are all pairs.
    std::size_t pairs = 0;
    for (std::size_t i = 0; i + 1 < out.size(); ++i) pairs += out[i] == '\r' && out[i + 1] == '\n';
    EXPECT_GT(pairs, 100u);
}

}  // namespace
}  // namespace kelvaro::test
