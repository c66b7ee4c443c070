// Whole passes of the dialogue as a user sees them: the program under a
// pseudo-terminal, its screen read back through a terminal emulator, row by
// row with the cursor; and whole transcripts in stream mode.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/expected_screens.h"
#include "support/pty_session.h"

namespace kelvaro::test {
namespace {

const std::vector<std::string>& titleRows = titleScreenLines();

class DialogueTest : public ::testing::Test {
protected:
    PtySession session{programOptions()};

    void expectRows(int firstRow, const std::vector<std::string>& rows)
    {
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(session.row(firstRow + static_cast<int>(i)), rows[i]) << "row " << firstRow + i;
    }
    void answerTitle(const std::string& name, const std::string& present, const std::string& high,
                     const std::string& low)
    {
        ASSERT_TRUE(session.waitForRow(18, "?"));
        session.type(name + "\r" + present + "\r" + high + "\r" + low + "\r");
    }
};

TEST_F(DialogueTest, TitleScreenWithTheFourthAnswerTyped)
{
    ASSERT_TRUE(session.waitForRow(18, "?"));
    session.type("ACME\r80\r100\r20");
    ASSERT_TRUE(session.waitForCursor(24, 5));
    expectRows(1, titleRows);
    expectRows(18, titleAnswerLines("ACME", "80", "100", "20"));
    EXPECT_EQ(session.row(25), "");
    EXPECT_TRUE(session.cursorVisible());
}

TEST_F(DialogueTest, ReportScreenWhileTheRepeatQuestionWaitsAndAfterN)
{
    answerTitle("ACME", "80", "100", "20");
    ASSERT_TRUE(session.waitForCursor(24, 3));
    ASSERT_TRUE(session.waitForRow(24, "?"));
    // Rows 1 to 24 hold report lines 3 to 26.
    std::vector<std::string> lines{""};
    for (const std::string& line : reportScreenLines("ACME is, at this time, selling for 80", " 20", " 75"))
        lines.push_back(line);
    lines.push_back("?");
    expectRows(1, lines);
    EXPECT_EQ(session.row(25), "");

    session.type("N\r");
    const ExitStatus status = session.waitForExit();
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    lines.erase(lines.begin());
    lines.back() = "? N";
    expectRows(1, lines);  // name line on row 1, line 7 on row 4, the question on row 22
    EXPECT_EQ(session.row(4), figure1Line(" 20"));
    EXPECT_EQ(session.row(22), acmeReportLines().back());
    EXPECT_EQ(session.row(24), "");
    EXPECT_EQ(session.row(25), "");
    EXPECT_EQ(session.cursorLine(), 24);
    EXPECT_EQ(session.cursorColumn(), 1);
    EXPECT_TRUE(session.cursorVisible());
}

TEST_F(DialogueTest, NegativeAndAboveHundredFigures)
{
    answerTitle("X", "-50", "100", "-60");
    ASSERT_TRUE(session.waitForRow(24, "?"));
    EXPECT_EQ(session.row(2), "X is, at this time, selling for-50");
    EXPECT_EQ(session.row(5), figure1Line(" 150"));
    EXPECT_EQ(session.row(7), figure2Line("-20"));
}

// A HIGH of 16777218.9999999982 is the single 16777220 only when all 18 of
// its significant digits are read; from 17 it would be 16777218, the
// present value, and figure 1 would be 0.
TEST_F(DialogueTest, EveryOneOfEighteenTypedDigitsReachesTheFigure)
{
    answerTitle("ACME", "16777218", "16777218.9999999982", "16777218");
    ASSERT_TRUE(session.waitForRow(24, "?"));
    EXPECT_EQ(session.row(2), "ACME is, at this time, selling for 1.677722E+07");
    EXPECT_EQ(session.row(5), figure1Line(" 1.192093E-05"));
    EXPECT_EQ(session.row(7), figure2Line(" 0"));
}

TEST_F(DialogueTest, LongNamePushesTheTextAndNumberToTheNextRow)
{
    const std::string name(60, 'N');
    answerTitle(name, "80", "100", "20");
    ASSERT_TRUE(session.waitForRow(24, "?"));
    // One more line than usual: rows 1 to 24 hold lines 4 to 27.
    EXPECT_EQ(session.row(1), name);
    EXPECT_EQ(session.row(2), " is, at this time, selling for 80");
    EXPECT_EQ(session.row(5), figure1Line(" 20"));
}

// Answers typed before the program has even started went through the
// terminal's own line editing, which made each Enter a line feed; they are
// still the four answers.
TEST(TypeAheadTest, AnswersTypedBeforeTheStartAreTaken)
{
    SessionOptions options = programOptions();
    options.program = "/bin/sh";
    options.arguments = {"-c", "sleep 0.5; exec \"$0\"", KELVARO_BINARY};
    PtySession session{options};
    session.type("ACME\r80\r100\r20\r");
    ASSERT_TRUE(session.waitForRow(24, "?"));
    EXPECT_EQ(session.row(2), "ACME is, at this time, selling for 80");
    EXPECT_EQ(session.row(5), figure1Line(" 20"));
}

// The repeat answer goes through the input statement's text field, which
// drops the blanks around it and takes a quoted text as it stands, then is
// compared with "Y" and "y" as it is.
struct RepeatCase {
    const char* name;
    const char* answer;
    enum Outcome { anotherPass, theEnd, askedAgain } outcome;
};

void PrintTo(const RepeatCase& c, std::ostream* out) { *out << '"' << c.answer << '"'; }

class RepeatAnswerTest : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(RepeatAnswerTest, OnlyYAndLowerYStartANewPass)
{
    const RepeatCase& c = GetParam();
    PtySession session{programOptions()};
    ASSERT_TRUE(session.waitForRow(18, "?"));
    session.type("ACME\r80\r100\r20\r");
    ASSERT_TRUE(session.waitForRow(24, "?"));
    session.type(std::string(c.answer) + "\r");
    switch (c.outcome) {
    case RepeatCase::anotherPass:
        // A cleared title screen, all four questions asked again.
        ASSERT_TRUE(session.waitForRow(18, "?"));
        EXPECT_EQ(session.row(5), "                  Kelvaro");
        for (int row = 19; row <= 25; ++row) EXPECT_EQ(session.row(row), "") << row;
        EXPECT_TRUE(session.running());
        break;
    case RepeatCase::theEnd: {
        const ExitStatus status = session.waitForExit();
        EXPECT_TRUE(status.exitedWith(0)) << status.describe();
        EXPECT_EQ(session.row(23, true).substr(0, 2 + std::strlen(c.answer)), "? " + std::string(c.answer));
        break;
    }
    case RepeatCase::askedAgain:
        // Refused, and the same question again: a "y" then starts the pass.
        ASSERT_TRUE(session.waitForRow(23, "Redo from start"));
        EXPECT_EQ(session.row(20), acmeReportLines().back());
        EXPECT_EQ(session.row(21), "? " + std::string(c.answer));
        EXPECT_EQ(session.row(22), "");
        EXPECT_EQ(session.row(24), "?");
        EXPECT_TRUE(session.waitForCursor(24, 3));
        session.type("y\r");
        ASSERT_TRUE(session.waitForRow(18, "?"));
        EXPECT_EQ(session.row(5), "                  Kelvaro");
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RepeatAnswerTest,
    ::testing::Values(RepeatCase{"Y", "Y", RepeatCase::anotherPass}, RepeatCase{"LowerY", "y", RepeatCase::anotherPass},
                      RepeatCase{"YThenBlank", "Y ", RepeatCase::anotherPass},
                      RepeatCase{"BlankThenLowerY", " y", RepeatCase::anotherPass},
                      RepeatCase{"LowerYBetweenBlanks", " y ", RepeatCase::anotherPass},
                      RepeatCase{"QuotedY", "\"Y\"", RepeatCase::anotherPass},
                      RepeatCase{"QuotedYAndBlank", "\"Y \"", RepeatCase::theEnd},
                      RepeatCase{"YES", "YES", RepeatCase::theEnd}, RepeatCase{"LowerYes", "yes", RepeatCase::theEnd},
                      RepeatCase{"LowerN", "n", RepeatCase::theEnd}, RepeatCase{"N", "N", RepeatCase::theEnd},
                      RepeatCase{"Empty", "", RepeatCase::theEnd},
                      RepeatCase{"YCommaN", "Y,N", RepeatCase::askedAgain}),
    [](const auto& info) { return std::string(info.param.name); });

// What the screen holds when a figure fails: the lines before the fault, the
// report, the key pause.
TEST_F(DialogueTest, FaultInTheFirstFigureComesBeforeAnyReportText)
{
    answerTitle("ACME", "80", "0", "20");
    ASSERT_TRUE(session.waitForRow(7, "Hit any key to return to system"));
    expectRows(1, divisionByZeroReportLines());
}

TEST_F(DialogueTest, FaultInTheSecondFigureComesAfterLineSeven)
{
    answerTitle("ACME", "0", "100", "20");
    ASSERT_TRUE(session.waitForRow(11, "Hit any key to return to system"));
    EXPECT_EQ(session.row(4), "ACME is, at this time, selling for 0");
    EXPECT_EQ(session.row(7), figure1Line(" 100"));
    EXPECT_EQ(session.row(8), "");
    EXPECT_EQ(session.row(9), "Division by zero in module KELVARO  at address 0C2F:0163");
}

// A terminal that cannot position its cursor gets the stream; what is typed
// is echoed while it is typed, and the accepted answer stands there once.
TEST(DialogueStreamTest, DumbTerminalShowsTheAnswerOnce)
{
    SessionOptions options = programOptions();
    options.environment = {{"TERM", "dumb"}};
    PtySession session{options};
    ASSERT_TRUE(session.waitForRow(18, "?"));
    session.type("ACMX\x7f"
                 "E");
    ASSERT_TRUE(session.waitForRow(18, "? ACME"));
    session.type("\r");
    ASSERT_TRUE(session.waitForRow(19, "  Enter present value of this stock"));
    EXPECT_EQ(session.row(18), "? ACME");
    EXPECT_EQ(session.output().find("\x1b["), std::string::npos);  // no positioning at all
}

// Answers from a file and the stream on a terminal that cannot position its
// cursor: each answer stands there as the screen would show it, a control
// code and a high code as their glyphs, never as bytes that act there.
TEST(DialogueStreamTest, AnswersFromAFileShowAsGlyphsOnADumbTerminal)
{
    const std::string answers = ::testing::TempDir() + "kelvaro-glyph-answers-" + std::to_string(::getpid());
    {
        std::ofstream file(answers, std::ios::binary);
        // The first name is taken key by key, the second as it stands in
        // the bytes read with the answers before it.
        file << "X\x01\r80\r100\r20\ry\rA\xe9\r80\r100\r20\rn\r";
    }
    SessionOptions options = programOptions();
    options.environment = {{"TERM", "dumb"}};
    options.stdinFile = answers;
    PtySession session{options};
    const ExitStatus status = session.waitForExit();
    std::remove(answers.c_str());
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    // Code 1 is the smiling face, 233 the theta, in UTF-8 here.
    for (const char* shown : {"? X\u263a\r", "X\u263a is, at this time, selling for 80", "? A\u0398\r",
                              "A\u0398 is, at this time, selling for 80"})
        EXPECT_NE(session.output().find(shown), std::string::npos) << shown << " in:\n" << session.output();
    EXPECT_EQ(session.output().find_first_of("\x01\xe9"), std::string::npos);
}

// In a script, what the program did not use of a redirected file is left
// for the next command, from just after the line end of the last answer,
// whichever line ends the file has.
TEST(DialogueStreamTest, UnusedAnswersAreLeftForTheNextCommand)
{
    for (std::string end : {"\r", "\r\n", "\n"}) {
        RedirectOptions options = redirectedOptions();
        options.program = "/bin/sh";
        options.arguments = {"-c", "\"$0\"; echo; cat", KELVARO_BINARY};
        options.input = "ACME" + end + "80" + end + "100" + end + "20" + end + "n" + end + "next command's input\n";
        options.stdinIsFile = true;
        const RedirectedRun run = runRedirected(options);
        EXPECT_TRUE(run.status.exitedWith(0)) << run.status.describe();
        const std::string tail = "? n\r\n\nnext command's input\n";
        ASSERT_GE(run.standardOutput.size(), tail.size());
        EXPECT_EQ(run.standardOutput.substr(run.standardOutput.size() - tail.size()), tail)
            << "line end of " << end.size() << " bytes";
    }
}

// Stream mode: answers from a file, the report into a file.
TEST(DialogueStreamTest, TwoPassesMakeTheExpectedTranscript)
{
    RedirectOptions options = redirectedOptions();
    options.input = "ACME\r80\r100\r20\ry\r\"Big, Co\"\r1\r3\r30\rN\r";
    options.stdinIsFile = true;
    options.stdoutIsFile = true;
    const RedirectedRun run = runRedirected(options);
    EXPECT_TRUE(run.status.exitedWith(0)) << run.status.describe();

    std::string expected;
    auto line = [&](const std::string& text) { expected += text + "\r\n"; };
    auto pass = [&](const std::string& name, const std::string& present, const std::string& high,
                    const std::string& low, const std::string& nameLine, const std::string& f1, const std::string& f2,
                    const std::string& repeat) {
        for (const std::string& row : titleRows) line(row == "             past HIGHs and LOWs." ? row + " " : row);
        line("? " + name);
        line("  Enter present value of this stock");
        line("? " + present);
        line("  5 year HIGH ");
        line("? " + high);
        line("  5 year LOW  ");
        line("? " + low);
        line("");
        line("");
        line("");
        for (std::string row : reportScreenLines(nameLine, f1, f2)) {
            if (row.rfind("as such.", 0) == 0) row += "  ";
            line(row);
        }
        line("? " + repeat);
    };
    pass("ACME", "80", "100", "20", "ACME is, at this time, selling for 80 ", " 20", " 75", "y");
    pass("\"Big, Co\"", "1", "3", "30", "Big, Co is, at this time, selling for 1 ", " 66.66666", "-2900", "N");
    EXPECT_EQ(run.standardOutput, expected);
}

}  // namespace
}  // namespace kelvaro::test
