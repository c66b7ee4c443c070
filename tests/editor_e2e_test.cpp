// Line entry on a real pseudo-terminal, seen through a terminal emulator cell
// by cell with its cursor: the keys as an xterm sends them, the answer as
// the input statement accepts it (the driver writes each to a file).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/pty_session.h"

namespace kelvaro::test {
namespace {

constexpr std::string_view ctrlLeft = "\x1b[1;5D";
constexpr std::string_view ctrlRight = "\x1b[1;5C";
constexpr std::string_view ctrlEnd = "\x1b[1;5F";

class EditorE2eTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');  // a parameterised test's name
        answersPath = ::testing::TempDir() + "editor_answers_" + std::to_string(::getpid()) + "_" + name;
        SessionOptions options;
        options.program = std::string(KELVARO_TOOLS_DIR) + "/editor_driver_tool";
        options.arguments = {answersPath};
        session = std::make_unique<PtySession>(options);
        ASSERT_TRUE(session->waitForRow(1, "?"));
        ASSERT_TRUE(session->waitForCursor(1, 3));
    }

    void TearDown() override
    {
        session.reset();
        std::remove(answersPath.c_str());
    }

    std::vector<std::string> answers() const
    {
        std::vector<std::string> lines;
        std::ifstream file(answersPath);
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        return lines;
    }

    // Waits until the driver has accepted this many answers.
    ::testing::AssertionResult waitForAnswers(std::size_t count)
    {
        return session->waitFor([&] { return answers().size() >= count; },
                                "answer " + std::to_string(count) + " accepted");
    }

    PtySession& s() { return *session; }

    std::string answersPath;
    std::unique_ptr<PtySession> session;
};

TEST_F(EditorE2eTest, HomeThenBackspaceOnAbc)
{
    s().type("abc");
    ASSERT_TRUE(s().waitForCursor(1, 6));
    s().type(keys::home);
    ASSERT_TRUE(s().waitForCursor(1, 3));
    s().type(keys::backspace);
    ASSERT_TRUE(s().waitForRow(1, "? bc"));
    ASSERT_TRUE(s().waitForCursor(1, 3));
    s().type(keys::enter);
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_EQ(answers(), std::vector<std::string>{"bc"});
    // The line ended below the answer, and the next prompt stands there.
    ASSERT_TRUE(s().waitForCursor(2, 3));
    EXPECT_EQ(s().row(2), "?");
}

TEST_F(EditorE2eTest, InsThenXOnTheBAndHomeSwitchingInsertOff)
{
    s().type("abc");
    s().type(keys::left);
    s().type(keys::left);
    ASSERT_TRUE(s().waitForCursor(1, 4));
    EXPECT_EQ(s().screen().cursorShape(), TerminalCursorShape::underline);
    s().type(keys::insert);
    ASSERT_TRUE(s().waitFor([&] { return s().screen().cursorShape() == TerminalCursorShape::block; },
                            "the insert-mode cursor"));
    s().type("x");
    ASSERT_TRUE(s().waitForRow(1, "? axbc"));
    ASSERT_TRUE(s().waitForCursor(1, 5));
    EXPECT_TRUE(s().cursorVisible());
    s().type(keys::home);
    ASSERT_TRUE(s().waitForCursor(1, 3));
    ASSERT_TRUE(s().waitFor([&] { return s().screen().cursorShape() == TerminalCursorShape::underline; },
                            "the overwrite cursor again"));
    s().type("Q");
    ASSERT_TRUE(s().waitForRow(1, "? Qxbc"));
    s().type(keys::enter);
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_EQ(answers(), std::vector<std::string>{"Qxbc"});
    // The shapes as DECSCUSR: blinking underline, then the block for insert.
    const std::string& raw = s().output();
    std::size_t underline = raw.find("\x1b[3 q");
    std::size_t block = raw.find("\x1b[1 q");
    ASSERT_NE(underline, std::string::npos);
    ASSERT_NE(block, std::string::npos);
    EXPECT_LT(underline, block);
    EXPECT_NE(raw.find("\x1b[3 q", block), std::string::npos);
}

TEST_F(EditorE2eTest, RightAtTheEndEntersABlank)
{
    s().type("ab");
    s().type(keys::right);
    ASSERT_TRUE(s().waitForCursor(1, 6));
    // The blank is in the answer line; a text field drops it again.
    s().type("c\r");
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_EQ(answers(), std::vector<std::string>{"ab c"});
}

TEST_F(EditorE2eTest, EscThenEnterGivesAnEmptyAnswer)
{
    s().type("abc");
    ASSERT_TRUE(s().waitForRow(1, "? abc"));
    s().type(keys::escape);
    ASSERT_TRUE(s().waitForRow(1, "?"));
    ASSERT_TRUE(s().waitForCursor(1, 3));
    s().type(keys::enter);
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_EQ(answers(), std::vector<std::string>{""});
}

TEST_F(EditorE2eTest, CtrlLeftAndCtrlRightMoveByWords)
{
    s().type("one two three");
    ASSERT_TRUE(s().waitForCursor(1, 16));
    s().type(ctrlLeft);
    ASSERT_TRUE(s().waitForCursor(1, 11));
    s().type(ctrlLeft);
    ASSERT_TRUE(s().waitForCursor(1, 7));
    s().type(ctrlRight);
    ASSERT_TRUE(s().waitForCursor(1, 11));
    s().type(ctrlRight);
    ASSERT_TRUE(s().waitForCursor(1, 16));
    s().type(keys::enter);
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_EQ(answers(), std::vector<std::string>{"one two three"});
}

TEST_F(EditorE2eTest, DelAndCtrlEndRemoveFromTheCursor)
{
    s().type("abcdef");
    s().type(keys::home);
    s().type(keys::del);
    ASSERT_TRUE(s().waitForRow(1, "? bcdef"));
    ASSERT_TRUE(s().waitForCursor(1, 3));
    s().type(keys::right);
    s().type(keys::right);
    s().type(ctrlEnd);
    ASSERT_TRUE(s().waitForRow(1, "? bc"));
    ASSERT_TRUE(s().waitForCursor(1, 5));
    s().type(keys::enter);
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_EQ(answers(), std::vector<std::string>{"bc"});
}

TEST_F(EditorE2eTest, The256thCharacterRingsTheBell)
{
    s().type(std::string(255, 'a'));
    // 2 + 255 places: three full lines and 17 columns of the fourth.
    ASSERT_TRUE(s().waitForCursor(4, 18));
    EXPECT_EQ(s().row(1), "? " + std::string(78, 'a'));
    EXPECT_EQ(s().row(3), std::string(80, 'a'));
    EXPECT_EQ(s().row(4), std::string(17, 'a'));
    int bells = s().screen().bellCount();
    s().type("b");
    ASSERT_TRUE(s().waitFor([&] { return s().screen().bellCount() == bells + 1; }, "the bell"));
    EXPECT_EQ(s().row(4), std::string(17, 'a'));
    EXPECT_EQ(s().cursorLine(), 4);
    EXPECT_EQ(s().cursorColumn(), 18);
    s().type(keys::enter);
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_EQ(answers(), std::vector<std::string>{std::string(255, 'a')});
}

TEST_F(EditorE2eTest, ALongAnswerWrapsAndScrollsAtLine24)
{
    s().type(std::string(23, '\r'));
    ASSERT_TRUE(s().waitForCursor(24, 3));
    std::string text;
    for (int i = 0; i < 10; ++i) text += "0123456789";
    s().type(text);
    // The answer runs past column 80 of line 24: the text window scrolls.
    ASSERT_TRUE(s().waitForCursor(24, 23));
    EXPECT_EQ(s().row(23), "? " + text.substr(0, 78));
    EXPECT_EQ(s().row(24), text.substr(78));
    EXPECT_EQ(s().row(22), "?");
    EXPECT_EQ(s().row(25), "");
    s().type(keys::home);
    ASSERT_TRUE(s().waitForCursor(23, 3));
    s().type(keys::end);
    ASSERT_TRUE(s().waitForCursor(24, 23));
    s().type(keys::enter);
    ASSERT_TRUE(waitForAnswers(24));
    EXPECT_EQ(answers().back(), text);
    ASSERT_TRUE(s().waitForCursor(24, 3));
    EXPECT_EQ(s().row(22), "? " + text.substr(0, 78));
    EXPECT_EQ(s().row(23), text.substr(78));
    EXPECT_EQ(s().row(24), "?");
}

TEST_F(EditorE2eTest, AnAnswerEndingInColumn80ShowsTheCursorOnTheNextLine)
{
    s().type(std::string(78, 'z'));
    ASSERT_TRUE(s().waitForCursor(2, 1));
    s().type(keys::enter);
    ASSERT_TRUE(waitForAnswers(1));
    // One line break, not two: the next prompt is on line 2.
    ASSERT_TRUE(s().waitForCursor(2, 3));
    EXPECT_EQ(s().row(2), "?");
}

// Answers that end in column 80, each after another editing history: the
// next prompt is on line 2 after each, one line break below the answer.
struct HistoryStep {
    std::string keys;
    int line, column;  // the cursor once the keys are handled
};
struct HistoryCase {
    const char* name;
    std::vector<HistoryStep> steps;
};

class AnswerEndingInColumn80Test : public EditorE2eTest, public ::testing::WithParamInterface<HistoryCase> {};

TEST_P(AnswerEndingInColumn80Test, LeavesTheNextPromptOnTheLineBelow)
{
    for (const HistoryStep& step : GetParam().steps) {
        s().type(step.keys);
        ASSERT_TRUE(s().waitForCursor(step.line, step.column));
    }
    s().type(keys::enter);
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_EQ(answers(), std::vector<std::string>{std::string(78, 'z')});
    ASSERT_TRUE(s().waitForCursor(2, 3));
    EXPECT_EQ(s().row(1), "? " + std::string(78, 'z'));
    EXPECT_EQ(s().row(2, true), "? " + std::string(78, ' '));
    EXPECT_EQ(s().row(3), "");
}

INSTANTIATE_TEST_SUITE_P(Histories, AnswerEndingInColumn80Test, ::testing::Values(
    HistoryCase{"Typed", {{std::string(78, 'z'), 2, 1}}},
    HistoryCase{"OneMoreThenBackspace", {{std::string(79, 'z'), 2, 2}, {std::string(keys::backspace), 2, 1}}},
    HistoryCase{"TwoMoreThenTwoBackspaces",
                {{std::string(80, 'z'), 2, 3}, {std::string(keys::backspace), 2, 2},
                 {std::string(keys::backspace), 2, 1}}},
    HistoryCase{"OneMoreThenLeftAndDel",
                {{std::string(79, 'z'), 2, 2}, {std::string(keys::left), 2, 1}, {std::string(keys::del), 2, 1}}},
    HistoryCase{"LeftThenRight", {{std::string(78, 'z'), 2, 1}, {std::string(keys::left), 1, 80},
                                  {std::string(keys::right), 2, 1}}},
    HistoryCase{"HomeThenEnd", {{std::string(78, 'z'), 2, 1}, {std::string(keys::home), 1, 3},
                                {std::string(keys::end), 2, 1}}}),
    [](const ::testing::TestParamInfo<HistoryCase>& info) { return info.param.name; });

// Enter with the cursor on an earlier line of the answer: the answer stays
// whole on the screen, and the output continues below its last line.
TEST_F(EditorE2eTest, EnterOnAnEarlierLineContinuesBelowTheAnswer)
{
    std::string text;
    for (int i = 0; i < 20; ++i) text += "0123456789";
    s().type(text);
    // 2 + 200 places: two full lines and 42 columns of the third.
    ASSERT_TRUE(s().waitForCursor(3, 43));
    s().type(keys::home);
    ASSERT_TRUE(s().waitForCursor(1, 3));
    s().type(ctrlRight);  // the one word of the answer: to its end
    ASSERT_TRUE(s().waitForCursor(3, 43));
    s().type(keys::home);
    ASSERT_TRUE(s().waitForCursor(1, 3));
    s().type(keys::enter);
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_EQ(answers(), std::vector<std::string>{text});
    ASSERT_TRUE(s().waitForCursor(4, 3));
    EXPECT_EQ(s().row(1), "? " + text.substr(0, 78));
    EXPECT_EQ(s().row(2), text.substr(78, 80));
    EXPECT_EQ(s().row(3), text.substr(158));
    EXPECT_EQ(s().row(4), "?");
    s().type("x\r");
    ASSERT_TRUE(waitForAnswers(2));
    ASSERT_TRUE(s().waitForCursor(5, 3));
    EXPECT_EQ(s().row(3), text.substr(158));
    EXPECT_EQ(s().row(4), "? x");
}

// Near the bottom the same holds after the text window has scrolled.
TEST_F(EditorE2eTest, EnterOnAnEarlierLineAtTheBottomContinuesBelowTheAnswer)
{
    s().type(std::string(23, '\r'));
    ASSERT_TRUE(s().waitForCursor(24, 3));
    const std::string text(100, 'q');
    s().type(text);
    ASSERT_TRUE(s().waitForCursor(24, 23));
    s().type(keys::home);
    ASSERT_TRUE(s().waitForCursor(23, 3));
    s().type(keys::enter);
    ASSERT_TRUE(waitForAnswers(24));
    ASSERT_TRUE(s().waitForCursor(24, 3));
    EXPECT_EQ(s().row(22), "? " + text.substr(0, 78));
    EXPECT_EQ(s().row(23), text.substr(78));
    EXPECT_EQ(s().row(24), "?");
    EXPECT_EQ(s().row(25), "");
}

TEST_F(EditorE2eTest, CtrlTSwitchesTheLegendOnAndOff)
{
    s().type("ab");
    ASSERT_TRUE(s().waitForCursor(1, 5));
    s().type(keys::ctrlT);
    ASSERT_TRUE(s().waitForRow(25, "1       2       3       4       5       6       7       8       9       10"));
    EXPECT_EQ(s().row(1), "? ab");
    EXPECT_EQ(s().cursorLine(), 1);
    EXPECT_EQ(s().cursorColumn(), 5);
    s().type(keys::ctrlT);
    ASSERT_TRUE(s().waitForRow(25, ""));
    ASSERT_TRUE(s().waitForCursor(1, 5));
    s().type(keys::enter);
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_EQ(answers(), std::vector<std::string>{"ab"});
}

TEST_F(EditorE2eTest, ARefusalShowsItsFourRows)
{
    s().type("a,b\r");
    ASSERT_TRUE(s().waitForRow(3, "Redo from start"));
    ASSERT_TRUE(s().waitForCursor(4, 3));
    EXPECT_EQ(s().row(1), "? a,b");
    EXPECT_EQ(s().row(2), "");
    EXPECT_EQ(s().row(4), "?");
    s().type("\"a,b\"\r");
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_EQ(answers(), std::vector<std::string>{"a,b"});
}

TEST_F(EditorE2eTest, AnswersTypedAheadAreTakenInOrder)
{
    s().type("one\rtwo\rthree\r");
    ASSERT_TRUE(waitForAnswers(3));
    EXPECT_EQ(answers(), (std::vector<std::string>{"one", "two", "three"}));
    ASSERT_TRUE(s().waitForCursor(4, 3));
    EXPECT_EQ(s().row(1), "? one");
    EXPECT_EQ(s().row(2), "? two");
    EXPECT_EQ(s().row(3), "? three");
}

TEST_F(EditorE2eTest, CtrlCWritesBreakAfterTheAnswer)
{
    s().type("abc");
    s().type(keys::home);
    ASSERT_TRUE(s().waitForCursor(1, 3));
    s().type(keys::ctrlC);
    ExitStatus status = s().waitForExit();
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    EXPECT_EQ(s().row(1), "? abc*Break*");
}

}  // namespace
}  // namespace kelvaro::test
