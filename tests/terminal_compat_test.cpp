// Kelvaro inside real terminal programs, tmux and GNU screen, at 80x25: the
// keys go in as the terminal program passes them on and the screen is read
// back row by row. The first group checks the drivers themselves against
// small shell programs, so that a failure of the second group is the
// program's, not the harness's.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "support/expected_screens.h"
#include "support/real_terminal.h"

namespace kelvaro {
namespace {

using Start = std::unique_ptr<RealTerminal> (*)(const TerminalLaunch&);

struct TerminalProgram {
    const char* name;
    Start start;
    bool (*available)();
    bool reportsCursor;  // tmux tells where the display cursor is; screen's hardcopy does not
};

void PrintTo(const TerminalProgram& program, std::ostream* out) { *out << program.name; }

const TerminalProgram tmuxProgram{"tmux", startInTmux, tmuxAvailable, true};
const TerminalProgram screenProgram{"screen", startInScreen, screenAvailable, false};

class RealTerminalTest : public testing::TestWithParam<TerminalProgram> {
protected:
    // The test command installs both terminal programs; only a developer's
    // machine without them skips.
    void SetUp() override
    {
        if (!GetParam().available()) {
            if (std::getenv("CI")) FAIL() << GetParam().name << " is not installed";
            GTEST_SKIP() << GetParam().name << " is not installed";
        }
    }
    std::unique_ptr<RealTerminal> start(std::vector<std::string> command,
                                        std::vector<std::pair<std::string, std::string>> environment = {},
                                        std::vector<std::string> unset = {})
    {
        TerminalLaunch launch;
        launch.command = std::move(command);
        launch.environment = std::move(environment);
        launch.unset = std::move(unset);
        return GetParam().start(launch);
    }
};

std::string paramName(const testing::TestParamInfo<TerminalProgram>& info) { return info.param.name; }

// ---- the drivers, against the shell ----------------------------------------

using DriverTest = RealTerminalTest;

TEST_P(DriverTest, WindowIsEightyByTwentyFiveWithNoStatusLine)
{
    // stty reports the window's size; a character put at the last cell must
    // be on row 25 of the capture, so no status line took a row.
    auto t = start({"sh", "-c", "stty size; printf '\\033[25;80HZ\\033[12;7Hmid'; sleep 60"});
    ASSERT_TRUE(t->waitForRows({{1, "25 80"}, {12, "      mid"}, {25, std::string(79, ' ') + "Z"}}))
        << t->lastScreen().describe();
}

TEST_P(DriverTest, TypedTextAndEnterReachALineReader)
{
    auto t = start({"sh", "-c", "echo ready; while IFS= read -r line; do printf 'got<%s>\\n' \"$line\"; done"});
    ASSERT_TRUE(t->waitForRow(1, "ready")) << t->lastScreen().describe();
    t->type("hello, world 'quoted' ^A \\ $HOME");
    t->press(TerminalKey::enter);
    ASSERT_TRUE(t->waitForRow(3, "got<hello, world 'quoted' ^A \\ $HOME>")) << t->lastScreen().describe();
    if (GetParam().reportsCursor) {
        EXPECT_EQ(t->lastScreen().cursorLine, 4);
        EXPECT_EQ(t->lastScreen().cursorColumn, 1);
    }
}

// The bytes each key arrives as, shown by od in raw mode: the editing keys
// come as escape sequences in one of the forms that terminals send.
TEST_P(DriverTest, EditingKeysArriveAsTheirTerminalSequences)
{
    struct Case {
        TerminalKey key;
        std::vector<std::string> forms;  // od -An -tx1 of the sequence, any of these
    };
    const std::vector<Case> cases = {
        {TerminalKey::enter, {"0d"}},
        {TerminalKey::backspace, {"7f", "08"}},
        {TerminalKey::ctrlC, {"03"}},
        {TerminalKey::escape, {"1b"}},
        {TerminalKey::insert, {"1b 5b 32 7e"}},
        {TerminalKey::del, {"1b 5b 33 7e"}},
        {TerminalKey::home, {"1b 5b 31 7e", "1b 5b 48", "1b 4f 48"}},
        {TerminalKey::end, {"1b 5b 34 7e", "1b 5b 46", "1b 4f 46"}},
        {TerminalKey::left, {"1b 5b 44", "1b 4f 44"}},
        {TerminalKey::right, {"1b 5b 43", "1b 4f 43"}},
        {TerminalKey::ctrlLeft, {"1b 5b 31 3b 35 44"}},
        {TerminalKey::ctrlRight, {"1b 5b 31 3b 35 43"}},
        {TerminalKey::ctrlEnd, {"1b 5b 31 3b 35 46"}},
        {TerminalKey::pageUp, {"1b 5b 35 7e"}},
        {TerminalKey::shiftTab, {"1b 5b 5a"}},
        {TerminalKey::f1, {"1b 4f 50"}},
    };
    // Each key in a fresh window, followed by "." to show where its bytes end.
    const std::string reader =
        "stty raw -echo -isig opost; echo ready; s=; "
        "while c=$(dd bs=1 count=1 2>/dev/null | od -An -tx1); [ \"$c\" != ' 2e' ]; do s=\"$s$c\"; done; "
        "echo \"seq:$s.\"; sleep 60";
    for (const auto& c : cases) {
        auto t = start({"sh", "-c", reader});
        ASSERT_TRUE(t->waitForRow(1, "ready")) << t->lastScreen().describe();
        t->press(c.key);
        t->type(".");
        ASSERT_TRUE(t->waitUntil([](const ScreenText& s) { return s.rows[1].rfind("seq:", 0) == 0; }))
            << t->lastScreen().describe();
        const std::string& row = t->lastScreen().rows[1];
        std::string sequence = row.substr(5, row.size() - 6);  // "seq: 1b 5b 44." -> "1b 5b 44"
        bool known = false;
        for (const auto& form : c.forms) known = known || form == sequence;
        EXPECT_TRUE(known) << "key " << static_cast<int>(c.key) << " arrived as [" << sequence << "]";
    }
}

TEST_P(DriverTest, ExitStatusAndSignalAreRecorded)
{
    struct Case {
        const char* script;
        int status;
    };
    for (const Case& c : {Case{"exit 0", 0}, Case{"exit 3", 3}, Case{"kill -TERM $$", 128 + 15}}) {
        auto t = start({"sh", "-c", c.script});
        EXPECT_EQ(t->waitForExit(), c.status) << c.script;
    }
}

TEST_P(DriverTest, EnvironmentIsSetAndUnsetForTheProgram)
{
    setenv("KELVARO_DRIVER_PROBE", "inherited", 1);
    auto t = start({"sh", "-c", "echo \"a=${KELVARO_DRIVER_A-none} p=${KELVARO_DRIVER_PROBE-none}\"; sleep 60"},
                   {{"KELVARO_DRIVER_A", "with blanks and 'quotes'"}}, {"KELVARO_DRIVER_PROBE"});
    EXPECT_TRUE(t->waitForRow(1, "a=with blanks and 'quotes' p=none")) << t->lastScreen().describe();
    unsetenv("KELVARO_DRIVER_PROBE");
}

TEST_P(DriverTest, ResizeReachesTheProgram)
{
    auto t = start({"sh", "-c", "stty size; trap 'stty size' WINCH; while :; do sleep 0.05; done"});
    ASSERT_TRUE(t->waitForRow(1, "25 80")) << t->lastScreen().describe();
    t->resize(100, 30);
    // screen grows a window at the top, so the lines may have moved down.
    EXPECT_TRUE(t->waitUntil([](const ScreenText& s) {
        for (std::size_t i = 0; i + 1 < s.rows.size(); ++i)
            if (s.rows[i] == "25 80" && s.rows[i + 1] == "30 100") return s.rows.size() == 30;
        return false;
    })) << t->lastScreen().describe();
}

// Only tmux tells a window's modes; the checks of the program's ends rely on it.
TEST(TmuxDriver, ModesShowWhatAProgramChanged)
{
    if (!tmuxAvailable()) {
        if (std::getenv("CI")) FAIL() << "tmux is not installed";
        GTEST_SKIP() << "tmux is not installed";
    }
    TerminalLaunch plain;
    plain.command = {"sh", "-c", "sleep 60"};
    auto before = startInTmux(plain)->modes();
    ASSERT_TRUE(before);
    TerminalLaunch changing;
    changing.command = {"sh", "-c", "printf '\\033[?25l\\033[5;10r\\033[?1h'; echo changed; sleep 60"};
    auto changed = startInTmux(changing);
    ASSERT_TRUE(changed->waitForRow(1, "changed")) << changed->lastScreen().describe();
    auto after = changed->modes();
    ASSERT_TRUE(after);
    EXPECT_NE(*after, *before);
    EXPECT_NE(after->find("cursor shown 0"), std::string::npos) << *after;
    EXPECT_NE(after->find("scroll region 4-9"), std::string::npos) << *after;
    EXPECT_NE(after->find("application cursor keys 1"), std::string::npos) << *after;
}

INSTANTIATE_TEST_SUITE_P(Terminals, DriverTest, testing::Values(tmuxProgram, screenProgram), paramName);

// ---- Kelvaro ----------------------------------------------------------------

const std::vector<std::string> titleRows = [] {
    std::vector<std::string> lines = test::titleScreenLines();
    lines.push_back("?");
    return lines;
}();

// Lines 4 to 26 of the report screen for ACME at 80, 100, 20, without the
// answer to the repeat question.
const std::vector<std::string> reportLines = [] {
    std::vector<std::string> lines = test::acmeReportLines();
    lines.push_back("?");
    return lines;
}();

// Rows first.. of the screen, from the given lines; every other row blank.
std::vector<std::pair<int, std::string>> wholeScreen(int firstRow, const std::vector<std::string>& lines)
{
    std::vector<std::pair<int, std::string>> rows;
    for (int row = 1; row <= 25; ++row) {
        int index = row - firstRow;
        bool inside = index >= 0 && index < static_cast<int>(lines.size());
        rows.emplace_back(row, inside ? lines[static_cast<std::size_t>(index)] : "");
    }
    return rows;
}

class KelvaroInTerminalTest : public RealTerminalTest {
protected:
    void SetUp() override
    {
        RealTerminalTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // A UTF-8 locale, as on most desktops; the terminal program sets TERM.
        t = start({KELVARO_BINARY}, {{"LC_ALL", "C.UTF-8"}}, {"NO87", "LANG", "LC_CTYPE"});
    }

    // Answers one question: types it, presses Enter.
    void answer(std::string_view text)
    {
        t->type(text);
        t->press(TerminalKey::enter);
    }

    testing::AssertionResult rows(const std::vector<std::pair<int, std::string>>& expected)
    {
        if (t->waitForRows(expected)) return testing::AssertionSuccess();
        auto failure = testing::AssertionFailure() << "in " << t->name() << " the screen is\n"
                                                   << t->lastScreen().describe() << "expected";
        for (const auto& [line, text] : expected) failure << "\n" << line << "|" << text << "|";
        return failure;
    }

    void expectCursor(int line, int column)
    {
        if (!GetParam().reportsCursor) return;
        EXPECT_TRUE(t->waitUntil([&](const ScreenText& s) { return s.cursorLine == line && s.cursorColumn == column; }))
            << "cursor expected at " << line << "," << column << "\n"
            << t->lastScreen().describe();
    }

    // The key pause throws away keys typed before its text or during its
    // short wait: keep pressing a key until the program has ended.
    std::optional<int> endKeyPause()
    {
        for (int attempt = 0; attempt < 50; ++attempt) {
            t->type("x");
            if (auto status = t->waitForExit(std::chrono::milliseconds(200))) return status;
        }
        return std::nullopt;
    }

    std::unique_ptr<RealTerminal> t;
};

TEST_P(KelvaroInTerminalTest, WholePassWithARefusalScrollsAsOnThePc)
{
    ASSERT_TRUE(rows(wholeScreen(1, titleRows)));
    expectCursor(18, 3);

    answer("ACME");
    ASSERT_TRUE(rows({{18, "? ACME"}, {19, "  Enter present value of this stock"}, {20, "?"}}));
    answer("abc");
    ASSERT_TRUE(rows({{20, "? abc"}, {21, ""}, {22, "Redo from start"}, {23, "?"}, {24, ""}}));
    expectCursor(23, 3);
    answer("80");
    // The question on line 24 ends there: the text window scrolls, the
    // bottom line stays blank.
    ASSERT_TRUE(
        rows({{1, ""}, {4, "                  Kelvaro"}, {22, "? 80"}, {23, "  5 year HIGH"}, {24, "?"}, {25, ""}}));
    answer("100");
    ASSERT_TRUE(rows({{2, "                  Kelvaro"},
                      {20, "? 80"},
                      {21, "  5 year HIGH"},
                      {22, "? 100"},
                      {23, "  5 year LOW"},
                      {24, "?"},
                      {25, ""}}));
    answer("20");

    // While the repeat answer is awaited rows 1 to 24 hold lines 3 to 26.
    std::vector<std::string> waiting = {""};
    waiting.insert(waiting.end(), reportLines.begin(), reportLines.end());
    ASSERT_TRUE(rows(wholeScreen(1, waiting)));
    expectCursor(24, 3);

    answer("N");
    std::vector<std::string> left = reportLines;
    left.back() = "? N";
    EXPECT_EQ(t->waitForExit(), 0);
    EXPECT_TRUE(rows(wholeScreen(1, left)));
    expectCursor(24, 1);
}

TEST_P(KelvaroInTerminalTest, EditingKeysAsTheTerminalSendsThem)
{
    ASSERT_TRUE(rows({{18, "?"}}));
    // Esc alone erases the answer, once the short wait shows that no
    // sequence follows it; nothing is typed until then, as no person could.
    t->type("junk");
    ASSERT_TRUE(rows({{18, "? junk"}}));
    t->press(TerminalKey::escape);
    ASSERT_TRUE(rows({{18, "?"}}));
    expectCursor(18, 3);
    t->type("alpha beta");
    ASSERT_TRUE(rows({{18, "? alpha beta"}}));
    expectCursor(18, 13);

    struct Step {
        std::vector<TerminalKey> keys;
        const char* typed;
        const char* row;  // row 18 afterwards
        int column;       // of the display cursor afterwards
    };
    const std::vector<Step> steps = {
        {{TerminalKey::home, TerminalKey::del}, "", "? lpha beta", 3},
        // Ctrl+Right stops on the "b"; in insert mode the rest moves right.
        {{TerminalKey::ctrlRight, TerminalKey::insert}, "new ", "? lpha new beta", 12},
        {{TerminalKey::end, TerminalKey::backspace}, "", "? lpha new bet", 15},
        // Ctrl+Left goes back to the "b" and switches insert mode off.
        {{TerminalKey::ctrlLeft}, "B", "? lpha new Bet", 13},
        {{TerminalKey::insert, TerminalKey::home}, "A", "? Apha new Bet", 4},
        {{TerminalKey::left, TerminalKey::right, TerminalKey::right}, "", "? Apha new Bet", 5},
        {{TerminalKey::ctrlEnd}, "", "? Ap", 5},
    };
    for (const Step& step : steps) {
        for (TerminalKey key : step.keys) t->press(key);
        t->type(step.typed);
        ASSERT_TRUE(rows({{18, step.row}})) << "after typing \"" << step.typed << "\"";
        expectCursor(18, step.column);
    }
    t->type("ple Pie");
    answer("");
    answer("80");
    answer("100");
    answer("20");
    ASSERT_TRUE(rows({{2, "Apple Pie is, at this time, selling for 80"}, {24, "?"}}));
    answer("n");
    EXPECT_EQ(t->waitForExit(), 0);
}

TEST_P(KelvaroInTerminalTest, DivisionByZeroReportThenKeyPause)
{
    ASSERT_TRUE(rows({{18, "?"}}));
    answer("X");
    answer("5");
    answer("0");
    answer("1");
    const std::vector<std::string>& report = test::divisionByZeroReportLines();
    ASSERT_TRUE(rows(wholeScreen(1, report)));
    EXPECT_EQ(endKeyPause(), 1);
    EXPECT_TRUE(rows(wholeScreen(1, report)));
    expectCursor(8, 1);
}

TEST_P(KelvaroInTerminalTest, CtrlCIsTheBreakAfterTheTypedAnswer)
{
    ASSERT_TRUE(rows({{18, "?"}}));
    t->type("IBM");
    t->press(TerminalKey::home);
    t->press(TerminalKey::ctrlC);
    ASSERT_TRUE(rows({{18, "? IBM*Break*"}, {19, "Hit any key to return to system"}, {20, ""}}));
    EXPECT_EQ(endKeyPause(), 130);
    expectCursor(20, 1);
}

// The terminal's flow control, suspend and quit characters are typed
// characters here, shown as the PC's glyphs for their codes.
TEST_P(KelvaroInTerminalTest, FlowControlSuspendAndQuitKeysAreCharacters)
{
    ASSERT_TRUE(rows({{18, "?"}}));
    t->type("a\x13"
            "b\x11"
            "c\x1a"
            "d");  // Ctrl+S, Ctrl+Q, Ctrl+Z
    ASSERT_TRUE(rows({{18, "? a\u203c"
                           "b\u25c4"
                           "c\u2192"
                           "d"}}));
    t->type("\x1c");  // Ctrl+\: cursor right, at the end a blank
    t->type("e");
    ASSERT_TRUE(rows({{18, "? a\u203c"
                           "b\u25c4"
                           "c\u2192"
                           "d e"}}));
    t->press(TerminalKey::ctrlC);
    EXPECT_EQ(endKeyPause(), 130);
}

// Refused keys ring the bell and change nothing; F1 alone is ignored
// without a bell. Only tmux tells whether the bell rang.
TEST_P(KelvaroInTerminalTest, RefusedKeysRingTheBellAndIgnoredKeysDoNot)
{
    ASSERT_TRUE(rows({{18, "?"}}));
    t->type("ab");
    t->press(TerminalKey::f1);
    t->type("c");
    ASSERT_TRUE(rows({{18, "? abc"}}));
    expectCursor(18, 6);
    std::optional<bool> bell = t->bellRang();
    if (bell) {
        EXPECT_FALSE(*bell) << "F1 rang the bell";
    }
    for (TerminalKey refused : {TerminalKey::up, TerminalKey::pageUp, TerminalKey::shiftTab}) t->press(refused);
    t->type("d");
    ASSERT_TRUE(rows({{18, "? abcd"}}));
    expectCursor(18, 7);
    if (bell) {
        EXPECT_TRUE(t->waitUntil([&](const ScreenText&) { return t->bellRang() == true; }));
    }
    t->press(TerminalKey::ctrlC);
    EXPECT_EQ(endKeyPause(), 130);
}

// Ctrl+T puts the function-key legend on the bottom line, outside the text
// window: it stays there while the window scrolls and across the clearing of
// the report screen, and the end blanks it.
TEST_P(KelvaroInTerminalTest, LegendOnTheBottomLineOutlivesScrollingAndClearing)
{
    const std::string legend = "1       2       3       4       5       6       7       8       9       10";
    ASSERT_TRUE(rows({{18, "?"}}));
    t->type("\x14");
    ASSERT_TRUE(rows({{18, "?"}, {25, legend}}));
    answer("ACME");
    answer("80");
    answer("100");
    answer("20");
    ASSERT_TRUE(rows({{2, "ACME is, at this time, selling for 80"}, {24, "?"}, {25, legend}}));
    answer("N");
    EXPECT_EQ(t->waitForExit(), 0);
    EXPECT_TRUE(rows({{23, "? N"}, {24, ""}, {25, ""}}));
}

// Whatever the end, the window is left as the program found it: the same
// terminal settings (stty -g before and after, from the same shell) and,
// where the terminal program tells them, the same modes.
TEST_P(KelvaroInTerminalTest, EveryEndLeavesTheTerminalAsFound)
{
    t.reset();
    char pattern[] = "/tmp/kelvaro-stty-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    auto baseline = start({"sh", "-c", "sleep 60"})->modes();

    struct End {
        const char* name;
        std::vector<std::string> answers;
        bool ctrlC;
        int status;
    };
    for (const End& end : {End{"normal end", {"ACME", "80", "100", "20", "N"}, false, 0}, End{"break", {}, true, 130},
                           End{"error report", {"X", "5", "0", "1"}, false, 1}}) {
        SCOPED_TRACE(end.name);
        std::string script = "stty -g > " + dir + "/before; \"$0\"; s=$?; stty -g > " + dir + "/after; exit $s";
        t = start({"sh", "-c", script, KELVARO_BINARY}, {{"LC_ALL", "C.UTF-8"}}, {"NO87"});
        ASSERT_TRUE(rows({{18, "?"}}));
        for (const auto& a : end.answers) answer(a);
        if (end.ctrlC) t->press(TerminalKey::ctrlC);
        std::optional<int> status = end.answers.size() == 5 ? t->waitForExit() : endKeyPause();
        EXPECT_EQ(status, end.status);
        auto read = [&](const char* name) {
            std::ifstream in(dir + "/" + name);
            std::string text;
            std::getline(in, text);
            return text;
        };
        EXPECT_FALSE(read("before").empty());
        EXPECT_EQ(read("after"), read("before"));
        if (baseline) {
            EXPECT_EQ(t->modes(), baseline);
        }
    }
    std::filesystem::remove_all(dir);
}

// Asked for its cursor's style and then its device attributes, the
// terminal program answers the attributes at once and the style not at all:
// the program's wait ends on the attributes, and the end gives back the
// terminal's default shape (CSI 0 SP q), as it did before it asked. Read
// from the program's calls under strace, which writes ESC as \33.
TEST_P(KelvaroInTerminalTest, TracedTheAttributesAreAnsweredAndTheStyleIsNot)
{
    ASSERT_NE(std::string_view(KELVARO_STRACE), "") << "strace is not installed; the test command installs it";
    t.reset();
    char pattern[] = "/tmp/kelvaro-trace-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string trace = dir + "/trace";
    t = start({KELVARO_STRACE, "-o", trace, "-e", "trace=read,write", "-s", "4096", KELVARO_BINARY},
              {{"LC_ALL", "C.UTF-8"}}, {"NO87", "LANG", "LC_CTYPE"});
    ASSERT_TRUE(rows({{18, "?"}}));
    for (const char* a : {"ACME", "80", "100", "20", "N"}) answer(a);
    EXPECT_EQ(t->waitForExit(), 0);
    std::ifstream in(trace);
    bool asked = false, attributes = false, style = false;
    std::string lastShape;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("write(1, \"\\33P$q q\\33\\\\\\33[c\"", 0) == 0) asked = true;
        if (asked && line.rfind("read(0, ", 0) == 0) {
            attributes = attributes || line.find("\\33[?") != std::string::npos;
            style = style || line.find("\\33P") != std::string::npos;
        }
        if (line.rfind("write(1, ", 0) != 0) continue;
        for (std::size_t at = line.find("\\33["); at != std::string::npos; at = line.find("\\33[", at + 1)) {
            std::size_t end = at + 4;
            while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
            if (line.compare(end, 2, " q") == 0) lastShape = line.substr(at, end + 2 - at);
        }
    }
    std::filesystem::remove_all(dir);
    EXPECT_TRUE(asked) << "the question was not sent";
    EXPECT_TRUE(attributes) << "no answer of the device attributes";
    EXPECT_FALSE(style) << "an answer of the style";
    EXPECT_EQ(lastShape, "\\33[0 q");
}

// A resized terminal shows the same 80x25 screen at its top left, and the
// dialogue goes on.
TEST_P(KelvaroInTerminalTest, ResizedTerminalKeepsTheScreenTopLeft)
{
    ASSERT_TRUE(rows(wholeScreen(1, titleRows)));
    t->resize(100, 30);
    std::vector<std::pair<int, std::string>> larger;
    for (int row = 1; row <= 30; ++row)
        larger.emplace_back(
            row, row <= static_cast<int>(titleRows.size()) ? titleRows[static_cast<std::size_t>(row - 1)] : "");
    ASSERT_TRUE(rows(larger));
    answer("ACME");
    ASSERT_TRUE(rows({{18, "? ACME"}, {19, "  Enter present value of this stock"}, {20, "?"}, {26, ""}}));
    expectCursor(20, 3);
    t->press(TerminalKey::ctrlC);
    EXPECT_EQ(endKeyPause(), 130);
}

INSTANTIATE_TEST_SUITE_P(Terminals, KelvaroInTerminalTest, testing::Values(tmuxProgram, screenProgram), paramName);

}  // namespace
}  // namespace kelvaro
