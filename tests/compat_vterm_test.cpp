// The same screens whatever the terminal says it is: the program under a
// pseudo-terminal, shown by libvterm, with TERM set to the terminals people
// use, on terminals smaller and larger than the PC's screen, and in the C
// and a UTF-8 locale. TERM=dumb gets stream output even on a terminal.
#include <gtest/gtest.h>

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/expected_screens.h"
#include "support/pty_session.h"

namespace kelvaro::test {
namespace {

const std::vector<std::string> titleLines = [] {
    std::vector<std::string> lines = titleScreenLines();
    lines.push_back("?");
    return lines;
}();

// Lines 4 to 26 of the report screen for ACME at 80, 100, 20, and the
// answer N to the repeat question.
const std::vector<std::string> reportLines = [] {
    std::vector<std::string> lines = acmeReportLines();
    lines.push_back("? N");
    return lines;
}();

// Every row of the terminal: the lines from row firstRow on, blank elsewhere.
testing::AssertionResult screenIs(PtySession& s, int firstRow, const std::vector<std::string>& lines)
{
    return s.waitFor(
        [&] {
            for (int row = 1; row <= s.screen().rows(); ++row) {
                int index = row - firstRow;
                bool inside = index >= 0 && index < static_cast<int>(lines.size());
                if (s.row(row) != (inside ? lines[static_cast<std::size_t>(index)] : "")) return false;
            }
            return true;
        },
        "the whole screen from row " + std::to_string(firstRow) + " to be:\n" +
            [&] {
                std::string all;
                for (const auto& line : lines) all += "|" + line + "|\n";
                return all;
            }());
}

SessionOptions kelvaro(Environment environment = {}, int columns = 80, int rows = 25)
{
    SessionOptions options = programOptions();
    options.environment = std::move(environment);
    options.columns = columns;
    options.rows = rows;
    return options;
}

// One pass, ACME at 80, 100, 20, with "abc" refused at the present value.
void answerOnePassWithARefusal(PtySession& s)
{
    ASSERT_TRUE(s.waitForRow(18, "?"));
    s.type("ACME\r");
    ASSERT_TRUE(s.waitForRow(20, "?"));
    s.type("abc\r");
    ASSERT_TRUE(s.waitForRow(22, "Redo from start"));
    s.type("80\r");
    ASSERT_TRUE(s.waitForText("5 year HIGH"));
    s.type("100\r");
    ASSERT_TRUE(s.waitForText("5 year LOW"));
    s.type("20\r");
    ASSERT_TRUE(s.waitForText("Do you want to figure another stock"));
    s.type("N\r");
}

// ---- the same screens under every TERM that positions the cursor ----------

class TermTest : public testing::TestWithParam<const char*> {};

TEST_P(TermTest, TitleRefusalReportAndEndAreTheSame)
{
    PtySession s(kelvaro({{"TERM", GetParam()}}));
    ASSERT_TRUE(screenIs(s, 1, titleLines));
    EXPECT_TRUE(s.waitForCursor(18, 3));

    s.type("ACME\r");
    ASSERT_TRUE(s.waitForRow(20, "?"));
    s.type("abc\r");
    std::vector<std::string> refused = titleLines;
    refused.back() = "? ACME";
    refused.insert(refused.end(), {"  Enter present value of this stock", "? abc", "", "Redo from start", "?"});
    ASSERT_TRUE(screenIs(s, 1, refused));
    EXPECT_TRUE(s.waitForCursor(23, 3));

    s.type("80\r100\r20\r");
    std::vector<std::string> waiting = {""};
    waiting.insert(waiting.end(), reportLines.begin(), reportLines.end());
    waiting.back() = "?";
    ASSERT_TRUE(screenIs(s, 1, waiting));
    EXPECT_TRUE(s.waitForCursor(24, 3));

    s.type("N\r");
    ExitStatus status = s.waitForExit();
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    EXPECT_TRUE(screenIs(s, 1, reportLines));
    EXPECT_EQ(s.cursorLine(), 24);
    EXPECT_EQ(s.cursorColumn(), 1);
    EXPECT_TRUE(s.cursorVisible());
    // Light grey on black throughout: the terminal's own colours, no attributes.
    EXPECT_FALSE(s.screen().anyCellAttributes());
}

TEST_P(TermTest, ErrorReportAndKeyPause)
{
    PtySession s(kelvaro({{"TERM", GetParam()}}));
    ASSERT_TRUE(s.waitForRow(18, "?"));
    s.type("X\r5\r0\r1\r");
    const std::vector<std::string>& report = divisionByZeroReportLines();
    ASSERT_TRUE(screenIs(s, 1, report));
    // Keys typed during the pause are thrown away: keep typing until the end.
    ExitStatus status;
    for (int attempt = 0; attempt < 50 && status.kind == ExitStatus::stillRunning; ++attempt) {
        s.type("x");
        status = s.waitForExit(200ms);
    }
    EXPECT_TRUE(status.exitedWith(1)) << status.describe();
    EXPECT_TRUE(screenIs(s, 1, report));
    EXPECT_EQ(s.cursorLine(), 8);
    EXPECT_EQ(s.cursorColumn(), 1);
}

INSTANTIATE_TEST_SUITE_P(Terminals, TermTest,
                         testing::Values("xterm-256color", "screen", "tmux-256color", "linux", "vt220"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

// ---- TERM=dumb: stream output on the terminal --------------------------------

TEST(DumbTerminal, StreamOutputWithoutPositioningInCrLfLines)
{
    PtySession s(kelvaro({{"TERM", "dumb"}}));
    answerOnePassWithARefusal(s);
    ExitStatus status = s.waitForExit();
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();

    std::string out = s.output();
    // The terminal's own output processing (OPOST with ONLCR, which the
    // program leaves on) puts a CR before each LF it writes: CR CR LF on the
    // wire is the program's CR LF.
    termios settings = s.settingsNow();
    if ((settings.c_oflag & OPOST) && (settings.c_oflag & ONLCR)) {
        std::string collapsed;
        for (std::size_t i = 0; i < out.size(); ++i)
            if (!(out.compare(i, 3, "\r\r\n") == 0)) collapsed += out[i];
        out = collapsed;
    }
    // No escape sequence at all: no positioning, no clearing, no cursor shape.
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    // Every line ends in CR LF; a lone LF would step down without returning.
    for (std::size_t at = out.find('\n'); at != std::string::npos; at = out.find('\n', at + 1))
        ASSERT_TRUE(at > 0 && out[at - 1] == '\r') << "LF without CR at byte " << at;
    // The lines come in the dialogue's order, each on a line of its own.
    std::size_t from = 0;
    for (const char* line :
         {"\r\n                  Kelvaro\r\n", "\r\n  Enter name or symbol of stock\r\n", "\r\nRedo from start\r\n",
          "\r\n  5 year LOW  \r\n", "\r\nACME is, at this time, selling for 80 \r\n",
          "\r\n                          (1)   20 % below it's past 5 year HIGH\r\n",
          "\r\n                         Do you want to figure another stock  (Y/N) ?\r\n"}) {
        std::size_t at = out.find(line, from);
        ASSERT_NE(at, std::string::npos) << "missing or out of order: [" << line << "]\n" << out;
        from = at + 1;
    }
}

// ---- terminal sizes -------------------------------------------------------

// 24 lines: the text window is lines 1 to 23 and the report scrolls once more.
TEST(TerminalSize, EightyByTwentyFourHasATwentyThreeLineTextWindow)
{
    PtySession s(kelvaro({}, 80, 24));
    ASSERT_TRUE(screenIs(s, 1, titleLines));
    s.type("ACME\r80\r100\r");
    // The low question ends line 23: the window scrolls and the prompt stays there.
    ASSERT_TRUE(s.waitForRow(23, "?"));
    ASSERT_TRUE(s.waitForRow(22, "  5 year LOW"));
    EXPECT_EQ(s.row(24), "");
    EXPECT_EQ(s.row(1), "");
    EXPECT_EQ(s.row(4), "                  Kelvaro");
    s.type("20\rN\r");
    ExitStatus status = s.waitForExit();
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    // Lines 5 to 26 on rows 1 to 22, the cursor on the blank row 23.
    std::vector<std::string> tail(reportLines.begin() + 1, reportLines.end());
    EXPECT_TRUE(screenIs(s, 1, tail));
    EXPECT_EQ(s.cursorLine(), 23);
    EXPECT_EQ(s.cursorColumn(), 1);
}

// A larger terminal shows the 80x25 screen at its top left and nothing else.
TEST(TerminalSize, LargerTerminalShowsTheScreenTopLeftAndTheRestBlank)
{
    PtySession s(kelvaro({}, 132, 43));
    ASSERT_TRUE(screenIs(s, 1, titleLines));
    s.type("ACME\r80\r100\r20\rN\r");
    ExitStatus status = s.waitForExit();
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    EXPECT_TRUE(screenIs(s, 1, reportLines));  // rows 24 to 43 blank, nothing past column 80
    EXPECT_EQ(s.cursorLine(), 24);
    EXPECT_EQ(s.cursorColumn(), 1);
}

// ---- locales ----------------------------------------------------------------

// The C locale has no glyphs beyond ASCII: those codes show as '?', and the
// terminal never receives a byte above 127.
TEST(Locale, CLocaleShowsAsciiAndQuestionMarks)
{
    PtySession s(kelvaro({{"LANG", "C"}, {"LC_ALL", "C"}}));
    ASSERT_TRUE(s.waitForRow(18, "?"));
    s.type("a\x01"
           "b\x13"
           "c");  // Ctrl+A and Ctrl+S: entered, shown as their glyphs
    ASSERT_TRUE(s.waitForRow(18, "? a?b?c"));
    EXPECT_TRUE(s.waitForCursor(18, 8));
    s.type("\r80\r100\r20\r");
    ASSERT_TRUE(s.waitForRow(2, "a?b?c is, at this time, selling for 80"));
    s.type("N\r");
    EXPECT_TRUE(s.waitForExit().exitedWith(0));
    for (unsigned char byte : s.output()) ASSERT_LT(byte, 128) << "a byte beyond ASCII reached the C locale";
}

// In a UTF-8 locale the screen shows code page 437's glyphs; typed characters
// that the code page holds become one code each, and come back as the same
// characters.
TEST(Locale, Utf8LocaleEntersCodePageCodesAndShowsTheirGlyphs)
{
    PtySession s(kelvaro({{"LANG", "C.UTF-8"}}));
    ASSERT_TRUE(s.waitForRow(18, "?"));
    s.type("\u00e9\u00f1\u00a3\u2500\x01");  // é ñ £ ─ and Ctrl+A (☺)
    ASSERT_TRUE(s.waitForRow(18, "? \u00e9\u00f1\u00a3\u2500\u263a"));
    EXPECT_TRUE(s.waitForCursor(18, 8));  // five characters, one cell each
    s.type("\r80\r100\r20\r");
    ASSERT_TRUE(s.waitForRow(2, "\u00e9\u00f1\u00a3\u2500\u263a is, at this time, selling for 80"));
    s.type("N\r");
    EXPECT_TRUE(s.waitForExit().exitedWith(0));
}

// With standard output redirected the name's bytes are the program's own:
// é, ñ and £ typed on the terminal are the code-page codes 130, 164 and 156.
TEST(Locale, TypedCharactersAreStoredAsTheirCodePageCodes)
{
    char path[] = "/tmp/kelvaro-compat-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        SessionOptions options = kelvaro({{"LANG", "C.UTF-8"}});
        options.stdoutFile = path;
        PtySession s(options);
        // Keys typed before the program has the terminal in raw mode meet the
        // line discipline, which turns Enter into LF: wait for raw mode.
        ASSERT_TRUE(s.waitFor([&] { return !(s.settingsNow().c_lflag & ICANON); }, "raw mode"));
        s.type("\u00e9\u00f1\u00a3\r");
        s.type("80\r100\r20\rN\r");
        ExitStatus status = s.waitForExit();
        EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    unlink(path);
    EXPECT_NE(bytes.str().find("\r\n\x82\xa4\x9c is, at this time, selling for 80 \r\n"), std::string::npos)
        << bytes.str();
}

// With standard output redirected the answer is echoed on the terminal it
// is typed on, each character as the screen would show it: in a UTF-8
// locale as typed, in the C locale ASCII and '?'. On a dumb terminal the
// stream writes the accepted answer over its echo in the same way.
struct EchoCase {
    const char* name;
    Environment environment;
    bool outputToFile;
    std::string shown;   // the answer as the terminal shows it
    int cursorColumn;    // after it
    std::string stored;  // the name's bytes in the file
};

void PrintTo(const EchoCase& c, std::ostream* out) { *out << c.name; }

class EchoTest : public testing::TestWithParam<EchoCase> {};

TEST_P(EchoTest, TheTypedAnswerShowsOnTheTerminalAsTheScreenWouldShowIt)
{
    const EchoCase& c = GetParam();
    char path[] = "/tmp/kelvaro-echo-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    SessionOptions options = kelvaro(c.environment);
    if (c.outputToFile) options.stdoutFile = path;
    PtySession s(options);
    ASSERT_TRUE(s.waitFor([&] { return !(s.settingsNow().c_lflag & ICANON); }, "raw mode"));
    s.type("caf\u00e9 \u00a355\x7f");  // the last character taken back with Backspace
    if (c.outputToFile) {
        EXPECT_TRUE(s.waitForRow(1, c.shown));
        EXPECT_TRUE(s.waitForCursor(1, c.cursorColumn));
    }
    s.type("\r");
    if (!c.outputToFile) {
        EXPECT_TRUE(s.waitForText("? " + c.shown));
    }
    s.type("80\r100\r20\rN\r");
    const ExitStatus status = s.waitForExit();
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    unlink(path);
    if (c.outputToFile) {
        EXPECT_NE(bytes.str().find("\r\n? " + c.stored + "\r\n"), std::string::npos) << bytes.str();
    } else {
        EXPECT_NE(s.text().find(c.shown + " is, at this time, selling for 80"), std::string::npos) << s.text();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Locales, EchoTest,
    testing::Values(
        EchoCase{"Utf8IntoAFile",
                 {{"LANG", "C.UTF-8"}},
                 true,
                 "caf\u00e9 \u00a35",
                 8,
                 "caf\x82 \x9c"
                 "5"},
        // Each byte of a UTF-8 character is a code of its own.
        EchoCase{"CLocaleIntoAFile",
                 {{"LANG", "C"}, {"LC_ALL", "C"}},
                 true,
                 "caf?? ??5",
                 10,
                 "caf\xc3\xa9 \xc2\xa3"
                 "5"},
        EchoCase{"Utf8OnADumbTerminal", {{"LANG", "C.UTF-8"}, {"TERM", "dumb"}}, false, "caf\u00e9 \u00a35", 0, ""},
        EchoCase{
            "CLocaleOnADumbTerminal", {{"LANG", "C"}, {"LC_ALL", "C"}, {"TERM", "dumb"}}, false, "caf?? ??5", 0, ""}),
    [](const testing::TestParamInfo<EchoCase>& info) { return std::string(info.param.name); });

// ---- the Linux console's cursor shapes ---------------------------------------

// The Linux console drops any sequence with an intermediate byte, CSI n SP q
// among them; there the shapes are set with its own CSI ? n c: 2 the PC's
// underline, 4 its lower half block, 0 the console's default at the end and
// when a signal gives the terminal back. Elsewhere CSI n SP q, and the end
// gives back the style the terminal reported (here a steady underline, 4),
// which the console is never asked for. The emulator knows only one of the
// two forms, so the bytes sent are checked.
struct ShapeSequences {
    std::string underline;
    std::string block;
    std::string reset;
};

const ShapeSequences linuxShapes{"\x1b[?2c", "\x1b[?4c", "\x1b[?0c"};
const ShapeSequences spaceQShapes{"\x1b[3 q", "\x1b[1 q", "\x1b[4 q"};

struct ShapeCase {
    const char* term;
    const ShapeSequences* sent;
    const ShapeSequences* never;
    bool endBySignal;
};

void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.term << (c.endBySignal ? " SIGTERM" : " normal end"); }

class CursorShapeBytesTest : public testing::TestWithParam<ShapeCase> {};

TEST_P(CursorShapeBytesTest, InsertAndOverwriteAndTheEnd)
{
    const ShapeCase& c = GetParam();
    SessionOptions options = kelvaro({{"TERM", c.term}});
    options.terminalCursorStyle = 4;
    PtySession s(options);
    ASSERT_TRUE(s.waitForCursor(18, 3));
    ASSERT_TRUE(s.waitFor([&] { return s.output().find(c.sent->underline) != std::string::npos; }, "the underline"));
    s.type(keys::insert);
    ASSERT_TRUE(s.waitFor([&] { return s.output().find(c.sent->block) != std::string::npos; }, "the half block"));
    ExitStatus status;
    if (c.endBySignal) {
        s.sendSignal(SIGTERM);
        status = s.waitForExit();
        EXPECT_EQ(status.kind, ExitStatus::signalled) << status.describe();
    } else {
        s.type("ACME\r80\r100\r20\rN\r");
        status = s.waitForExit();
        EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    }
    // The last shape sent is the terminal's own, and the cursor is shown.
    const std::string& out = s.output();
    const std::size_t reset = out.rfind(c.sent->reset);
    ASSERT_NE(reset, std::string::npos);
    EXPECT_GT(reset, out.rfind(c.sent->underline));
    EXPECT_GT(reset, out.rfind(c.sent->block));
    EXPECT_TRUE(out.ends_with("\x1b[?25h"));
    EXPECT_EQ(out.find("\x1bP$q q\x1b\\") != std::string::npos, c.sent == &spaceQShapes) << "the question";
    for (const std::string* foreign : {&c.never->underline, &c.never->block, &c.never->reset})
        EXPECT_EQ(out.find(*foreign), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Terminals, CursorShapeBytesTest,
                         testing::Values(ShapeCase{"linux", &linuxShapes, &spaceQShapes, false},
                                         ShapeCase{"linux", &linuxShapes, &spaceQShapes, true},
                                         ShapeCase{"linux-16color", &linuxShapes, &spaceQShapes, false},
                                         ShapeCase{"linux-16color", &linuxShapes, &spaceQShapes, true},
                                         ShapeCase{"xterm-256color", &spaceQShapes, &linuxShapes, false},
                                         ShapeCase{"xterm-256color", &spaceQShapes, &linuxShapes, true},
                                         // Only linux and linux-* are the console.
                                         ShapeCase{"linuxish", &spaceQShapes, &linuxShapes, false}),
                         [](const testing::TestParamInfo<ShapeCase>& info) {
                             std::string name = info.param.term;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name + (info.param.endBySignal ? "_Signal" : "_NormalEnd");
                         });

// ---- the manual page's batch example ----------------------------------------

// kelvaro < answers.txt > report.txt, with both files real files, as the
// manual page shows it; with CR LF and with Unix line ends alike.
TEST(BatchExample, AnswersWithCrLfOrUnixLineEndsGiveTheReport)
{
    struct Case {
        const char* answers;
        std::vector<std::string> inReport;  // in this order
    };
    const std::vector<std::string> report = {"\r\n  Enter name or symbol of stock\r\n? ACME\r\n",
                                             "\r\n? 20\r\n",
                                             "\r\nACME is, at this time, selling for 80 \r\n",
                                             "\r\n                          (1)   20 % below it's past 5 year HIGH\r\n",
                                             "\r\n  and it's 5 yr. LOW is   (2)   75 % below it's present value\r\n",
                                             "(Y/N) ?\r\n? N\r\n"};
    const std::vector<Case> cases = {{"ACME\r\n80\r\n100\r\n20\r\nN\r\n", report}, {"ACME\n80\n100\n20\nN\n", report}};
    for (const Case& c : cases) {
        RedirectOptions options = redirectedOptions();
        options.input = c.answers;
        options.stdinIsFile = true;
        options.stdoutIsFile = true;
        RedirectedRun run = runRedirected(options);
        EXPECT_TRUE(run.status.exitedWith(0)) << run.status.describe();
        std::size_t from = 0;
        for (const auto& piece : c.inReport) {
            std::size_t at = run.standardOutput.find(piece, from);
            ASSERT_NE(at, std::string::npos) << "missing or out of order: [" << piece << "]\n" << run.standardOutput;
            from = at + piece.size();
        }
        EXPECT_EQ(run.standardOutput.find('\x1b'), std::string::npos);
    }
}

}  // namespace
}  // namespace kelvaro::test
