// Line entry on a real pseudo-terminal, seen through a terminal emulator cell
// by cell with its cursor: the keys as an xterm sends them, the answer as
// the input statement accepts it (the driver writes each to a file). Each
// case is a list of steps, each step some keys and what the terminal then
// shows: some of its rows, the cursor, its shape, the bells rung so far.
// A long paste is written in pieces of several sizes, each taken before
// the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "support/pty_session.h"

namespace kelvaro::test {
namespace {

constexpr std::string_view ctrlLeft = "\x1b[1;5D";
constexpr std::string_view ctrlRight = "\x1b[1;5C";
constexpr std::string_view ctrlEnd = "\x1b[1;5F";

// Keys typed in one go.
std::string typed(std::initializer_list<std::string_view> keys)
{
    std::string bytes;
    for (std::string_view key : keys) bytes += key;
    return bytes;
}

std::string repeated(int count, std::string_view text)
{
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

const std::string hundredDigits = repeated(10, "0123456789");
const std::string twoHundredDigits = repeated(20, "0123456789");
const std::string legend = "1       2       3       4       5       6       7       8       9       10";

struct Step {
    std::string keys;
    std::vector<std::pair<int, std::string>> rows;  // line and text, trailing blanks dropped
    int line, column;                               // the cursor once the keys are handled
    // The cursor's shape, always blinking as the PC's does; unchecked if none.
    std::optional<TerminalCursorShape> shape = {};
    int bells = 0;  // rung since the start
};

struct EditorCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> answers;  // accepted by the end, in order
    std::optional<int> exitCode = {};  // the driver's, when the steps end it
};

void PrintTo(const EditorCase& c, std::ostream* out) { *out << c.name; }

// Answers from 23 empty ones down to line 24, where the last is typed.
std::vector<std::string> afterTwentyThreeEmpty(const std::string& last)
{
    std::vector<std::string> answers(23);
    answers.push_back(last);
    return answers;
}

// An answer of 78 z, ending in column 80 after an editing history: Enter
// gives one line break below it, not two, and the next prompt stands on
// line 2.
EditorCase endingInColumn80(const char* name, std::vector<Step> history)
{
    const std::string answer(78, 'z');
    history.push_back({"\r", {{1, "? " + answer}, {2, "?"}, {3, ""}}, 2, 3});
    return {name, std::move(history), {answer}};
}

const std::string z78(78, 'z'), z79(79, 'z'), z80(80, 'z');
const std::string backspace(keys::backspace), left(keys::left), right(keys::right), del(keys::del), home(keys::home),
    end(keys::end), enter(keys::enter);

const EditorCase cases[] = {
    // The line ends below the answer, and the next prompt stands there.
    {"HomeThenBackspaceOnAbc",
     {{"abc", {{1, "? abc"}}, 1, 6},
      {home, {}, 1, 3},
      {backspace, {{1, "? bc"}}, 1, 3},
      {enter, {{1, "? bc"}, {2, "?"}}, 2, 3}},
     {"bc"}},
    // Insert mode shows a block, overwrite an underline; Home switches
    // insert mode off again.
    {"InsThenXOnTheBAndHomeSwitchingInsertOff",
     {{typed({"abc", keys::left, keys::left}), {{1, "? abc"}}, 1, 4, TerminalCursorShape::underline},
      {std::string(keys::insert), {}, 1, 4, TerminalCursorShape::block},
      {"x", {{1, "? axbc"}}, 1, 5, TerminalCursorShape::block},
      {home, {}, 1, 3, TerminalCursorShape::underline},
      {"Q", {{1, "? Qxbc"}}, 1, 4, TerminalCursorShape::underline},
      {enter, {}, 2, 3}},
     {"Qxbc"}},
    // The blank is in the answer line; a text field drops only blanks at
    // its ends.
    {"RightAtTheEndEntersABlank",
     {{typed({"ab", keys::right}), {{1, "? ab"}}, 1, 6}, {"c\r", {{1, "? ab c"}}, 2, 3}},
     {"ab c"}},
    {"EscThenEnterGivesAnEmptyAnswer",
     {{"abc", {{1, "? abc"}}, 1, 6}, {std::string(keys::escape), {{1, "?"}}, 1, 3}, {enter, {}, 2, 3}},
     {""}},
    {"CtrlLeftAndCtrlRightMoveByWords",
     {{"one two three", {{1, "? one two three"}}, 1, 16},
      {std::string(ctrlLeft), {}, 1, 11},
      {std::string(ctrlLeft), {}, 1, 7},
      {std::string(ctrlRight), {}, 1, 11},
      {std::string(ctrlRight), {}, 1, 16},
      {enter, {}, 2, 3}},
     {"one two three"}},
    {"DelAndCtrlEndRemoveFromTheCursor",
     {{typed({"abcdef", keys::home, keys::del}), {{1, "? bcdef"}}, 1, 3},
      {typed({keys::right, keys::right, ctrlEnd}), {{1, "? bc"}}, 1, 5},
      {enter, {}, 2, 3}},
     {"bc"}},
    // 2 + 255 places: three full lines and 17 columns of the fourth.
    {"The256thCharacterRingsTheBell",
     {{std::string(255, 'a'),
       {{1, "? " + std::string(78, 'a')},
        {2, std::string(80, 'a')},
        {3, std::string(80, 'a')},
        {4, std::string(17, 'a')}},
       4,
       18},
      {"b", {{4, std::string(17, 'a')}}, 4, 18, {}, 1},
      {enter, {}, 5, 3, {}, 1}},
     {std::string(255, 'a')}},
    // The answer runs past column 80 of line 24: the text window scrolls.
    {"ALongAnswerWrapsAndScrollsAtLine24",
     {{std::string(23, '\r'), {}, 24, 3},
      {hundredDigits,
       {{22, "?"}, {23, "? " + hundredDigits.substr(0, 78)}, {24, hundredDigits.substr(78)}, {25, ""}},
       24,
       23},
      {home, {}, 23, 3},
      {end, {}, 24, 23},
      {enter, {{22, "? " + hundredDigits.substr(0, 78)}, {23, hundredDigits.substr(78)}, {24, "?"}}, 24, 3}},
     afterTwentyThreeEmpty(hundredDigits)},
    endingInColumn80("EndingInColumn80Typed", {{z78, {}, 2, 1}}),
    endingInColumn80("EndingInColumn80OneMoreThenBackspace", {{z79, {}, 2, 2}, {backspace, {}, 2, 1}}),
    endingInColumn80("EndingInColumn80TwoMoreThenTwoBackspaces",
                     {{z80, {}, 2, 3}, {backspace, {}, 2, 2}, {backspace, {}, 2, 1}}),
    endingInColumn80("EndingInColumn80OneMoreThenLeftAndDel",
                     {{z79, {}, 2, 2}, {left, {}, 2, 1}, {del, {{2, ""}}, 2, 1}}),
    endingInColumn80("EndingInColumn80LeftThenRight", {{z78, {}, 2, 1}, {left, {}, 1, 80}, {right, {}, 2, 1}}),
    endingInColumn80("EndingInColumn80HomeThenEnd", {{z78, {}, 2, 1}, {home, {}, 1, 3}, {end, {}, 2, 1}}),
    // Enter with the cursor on an earlier line of the answer: the answer
    // stays whole on the screen, and the output continues below its last
    // line. 2 + 200 places: two full lines and 42 columns of the third.
    {"EnterOnAnEarlierLineContinuesBelowTheAnswer",
     {{twoHundredDigits, {}, 3, 43},
      {home, {}, 1, 3},
      {std::string(ctrlRight), {}, 3, 43},  // the one word of the answer: to its end
      {home, {}, 1, 3},
      {enter,
       {{1, "? " + twoHundredDigits.substr(0, 78)},
        {2, twoHundredDigits.substr(78, 80)},
        {3, twoHundredDigits.substr(158)},
        {4, "?"}},
       4,
       3},
      {"x\r", {{3, twoHundredDigits.substr(158)}, {4, "? x"}}, 5, 3}},
     {twoHundredDigits, "x"}},
    // Near the bottom the same holds after the text window has scrolled.
    {"EnterOnAnEarlierLineAtTheBottomContinuesBelowTheAnswer",
     {{std::string(23, '\r'), {}, 24, 3},
      {std::string(100, 'q'), {}, 24, 23},
      {home, {}, 23, 3},
      {enter, {{22, "? " + std::string(78, 'q')}, {23, std::string(22, 'q')}, {24, "?"}, {25, ""}}, 24, 3}},
     afterTwentyThreeEmpty(std::string(100, 'q'))},
    {"CtrlTSwitchesTheLegendOnAndOff",
     {{"ab", {{1, "? ab"}}, 1, 5},
      {std::string(keys::ctrlT), {{1, "? ab"}, {25, legend}}, 1, 5},
      {std::string(keys::ctrlT), {{1, "? ab"}, {25, ""}}, 1, 5},
      {enter, {}, 2, 3}},
     {"ab"}},
    {"ARefusalShowsItsFourRows",
     {{"a,b\r", {{1, "? a,b"}, {2, ""}, {3, "Redo from start"}, {4, "?"}}, 4, 3},
      {"\"a,b\"\r", {{4, "? \"a,b\""}}, 5, 3}},
     {"a,b"}},
    {"AnswersTypedAheadAreTakenInOrder",
     {{"one\rtwo\rthree\r", {{1, "? one"}, {2, "? two"}, {3, "? three"}, {4, "?"}}, 4, 3}},
     {"one", "two", "three"}},
    // The break moves the cursor to the end of the answer; the driver's
    // "*Break*" is written after it without moving the screen's cursor.
    {"CtrlCWritesBreakAfterTheAnswer",
     {{typed({"abc", keys::home}), {{1, "? abc"}}, 1, 3}, {std::string(keys::ctrlC), {{1, "? abc*Break*"}}, 1, 6}},
     {},
     0},
};

// The driver on an 80 x 25 pseudo-terminal, waiting at its first "? ".
class EditorSession : public ::testing::Test {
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

    std::string answersPath;
    std::unique_ptr<PtySession> session;
};

class EditorE2eTest : public EditorSession, public ::testing::WithParamInterface<EditorCase> {
protected:
    bool shows(const Step& step) const
    {
        const PtySession& s = *session;
        for (const auto& [line, text] : step.rows)
            if (s.row(line) != text) return false;
        if (step.shape && (s.screen().cursorShape() != *step.shape || !s.screen().cursorBlinking())) return false;
        return s.cursorVisible() && s.cursorLine() == step.line && s.cursorColumn() == step.column &&
               s.screen().bellCount() == step.bells;
    }

    static std::string describe(std::size_t index, const Step& step)
    {
        std::string out = "step " + std::to_string(index + 1) + ", keys " + ::testing::PrintToString(step.keys) +
                          ": the cursor visible at line " + std::to_string(step.line) + ", column " +
                          std::to_string(step.column);
        if (step.shape)
            out += step.shape == TerminalCursorShape::block ? ", a blinking block" : ", a blinking underline";
        out += ", " + std::to_string(step.bells) + " bells";
        for (const auto& [line, text] : step.rows) out += "\n  line " + std::to_string(line) + ": \"" + text + "\"";
        return out;
    }
};

TEST_P(EditorE2eTest, EachStepShowsOnTheTerminal)
{
    const EditorCase& c = GetParam();
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        session->type(c.steps[i].keys);
        ASSERT_TRUE(session->waitFor([&] { return shows(c.steps[i]); }, describe(i, c.steps[i])));
    }
    ASSERT_TRUE(session->waitFor([&] { return answers().size() >= c.answers.size(); },
                                 std::to_string(c.answers.size()) + " answers accepted"));
    if (c.exitCode) {
        const ExitStatus status = session->waitForExit();
        EXPECT_TRUE(status.exitedWith(*c.exitCode)) << status.describe();
    }
    EXPECT_EQ(answers(), c.answers);
}

INSTANTIATE_TEST_SUITE_P(Keys, EditorE2eTest, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A paste of 300 characters, in writes of the given size, each taken before
// the next is written.
class PasteE2eTest : public EditorSession, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(PasteE2eTest, KeepsTheFirst255Characters)
{
    std::string paste;
    for (int i = 0; i < 300; ++i) paste += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"[i % 62];
    const std::string kept = paste.substr(0, 255);
    const std::size_t size = GetParam();
    const PtySession& s = *session;
    // A write wholly kept moves the cursor past it; one with characters that
    // do not fit rings the bell at least once, however the terminal splits it.
    int refusingWrites = 0;
    for (std::size_t at = 0; at < paste.size(); at += size) {
        const std::size_t end = std::min(at + size, paste.size());
        session->type(paste.substr(at, end - at));
        if (end <= kept.size()) {
            const int place = 2 + static_cast<int>(end);
            ASSERT_TRUE(session->waitForCursor(1 + place / 80, 1 + place % 80)) << "after " << end;
        } else {
            ++refusingWrites;
            ASSERT_TRUE(session->waitFor([&] { return s.screen().bellCount() >= refusingWrites; },
                                         std::to_string(refusingWrites) + " bells"));
        }
    }
    // 2 + 255 places: three full lines and 17 columns of the fourth.
    const std::vector<std::pair<int, std::string>> rows = {{1, "? " + kept.substr(0, 78)},
                                                           {2, kept.substr(78, 80)},
                                                           {3, kept.substr(158, 80)},
                                                           {4, kept.substr(238)},
                                                           {5, ""}};
    auto showsKept = [&] {
        for (const auto& [line, text] : rows)
            if (s.row(line) != text) return false;
        return s.cursorVisible() && s.cursorLine() == 4 && s.cursorColumn() == 18;
    };
    ASSERT_TRUE(session->waitFor(showsKept, "the first 255 characters, the cursor after them"));
    EXPECT_LE(s.screen().bellCount(), 45);  // at most one for each character refused
    session->type(enter);
    ASSERT_TRUE(session->waitForCursor(5, 3));
    ASSERT_TRUE(session->waitFor([&] { return !answers().empty(); }, "the answer accepted"));
    EXPECT_EQ(answers(), std::vector<std::string>{kept});
}

INSTANTIATE_TEST_SUITE_P(Writes, PasteE2eTest, ::testing::Values(300, 16, 7, 1),
                         [](const auto& info) { return "WritesOf" + std::to_string(info.param); });

}  // namespace
}  // namespace kelvaro::test
