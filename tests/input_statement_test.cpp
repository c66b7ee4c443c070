// The input statement: "? ", line entry, the conversion, the refusal rows
// with "Redo from start" and the error texts, the target written only on
// acceptance.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "console/input_statement.h"
#include "console/run_time_error.h"
#include "support/scripted_keys.h"
#include "host/posix/stream_input.h"

namespace kelvaro {
namespace {

// Runs the input statement against an in-memory screen and scripted keys, then checks the stored
// value, the rows shown and the cursor position. The fixture joins screen and keys into one
// console. Each test queues its keys before it calls inputStatement, because that call returns
// only once an answer is accepted or an exception ends it. Parameterized suites cover the refusal
// texts and input bytes arriving through a pipe, and one test compares the plain stream output
// byte for byte.
class InputStatementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The size is fixed because later expectations are computed from it: 80 columns decide
        // where a long answer wraps, 25 rows where the scrolling begins.
        TerminalInfo info;
        info.stdinIsTerminal = info.stdoutIsTerminal = info.canPositionCursor = true;
        info.columns = 80;
        info.rows = 25;
        screen.initScreen(info, terminal);
        screen.clearScreen();
    }

    std::string row(int line) const
    {
        std::string text;
        for (int column = 1; column <= screen.width(); ++column) text += static_cast<char>(screen.cell(line, column));
        // Trailing blanks are cut, so a prompt with no answer reads "?" and not "? ". On a blank
        // row find_last_not_of gives npos, npos + 1 wraps to 0, and the whole text is erased.
        return text.erase(text.find_last_not_of(' ') + 1);
    }

    std::vector<std::string> rows(int count) const
    {
        std::vector<std::string> all;
        for (int line = 1; line <= count; ++line) all.push_back(row(line));
        return all;
    }

    // Declared before the screen that is initialized with it: members are destroyed in reverse
    // order, so the sink outlives the screen.
    StringSink terminal;
    Screen screen;
    ScriptedKeys keys;
    // Must stay below screen and keys, since members are constructed in declaration order and this
    // initializer uses both.
    Console console{screen, keys};
};

struct RefusalCase {
    const char* name;
    const char* answer;
    std::vector<std::string> rows;  // the screen after the refusal and the answer "7"
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class RefusalTest : public InputStatementTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, ShowsItsRowsAndAsksAgain)
{
    // 99 differs from the accepted 7 and from a zeroed float, so a write made too early would
    // show.
    float target = 99;
    std::vector<float> seenWhileRetrying;
    keys.type(GetParam().answer).type({keyEnter});
    keys.type({Key('7')});
    // The hook captures by reference, so each call records what target holds at that moment, not
    // what it held when the hook was set.
    keys.onWait = [&] { seenWhileRetrying.push_back(target); };
    keys.type({keyEnter});
    inputStatement(console, "", target);
    EXPECT_EQ(target, 7.0f);
    std::vector<std::string> expected = GetParam().rows;
    expected.push_back("");
    EXPECT_EQ(rows(static_cast<int>(expected.size())), expected);
    EXPECT_EQ(screen.line(), static_cast<int>(expected.size()));
    EXPECT_EQ(screen.column(), 1);
    // The target keeps its value until an answer is accepted.
    for (float seen : seenWhileRetrying) EXPECT_EQ(seen, 99.0f);
}

// 1E40 is beyond the largest float, about 3.4E38, so it gets the Overflow row. Overflow and Type
// mismatch each add one row before "Redo from start"; a comma or letters add none. The lambda
// turns the case names into test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Answers, RefusalTest,
    ::testing::Values(RefusalCase{"Comma", "12,5", {"? 12,5", "", "Redo from start", "? 7"}},
                      RefusalCase{"Letters", "12 abc", {"? 12 abc", "", "Redo from start", "? 7"}},
                      RefusalCase{"Overflow", "1E40", {"? 1E40", "", "Overflow", "Redo from start", "? 7"}},
                      RefusalCase{"TypeMismatch", "12.5%", {"? 12.5%", "", "Type mismatch", "Redo from start", "? 7"}}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST_F(InputStatementTest, RefusalsRepeatWithoutLimit)
{
    float target = 0;
    // Thirty refusals of three rows each make 90 rows, far more than the screen holds. The last
    // refusal ends up on rows 20 to 22, the accepted answer on 23 and the cursor on 24.
    for (int i = 0; i < 30; ++i) keys.type("x").type({keyEnter});
    keys.type("2.5").type({keyEnter});
    inputStatement(console, "", target);
    EXPECT_EQ(target, 2.5f);
    // Three lines per refusal scroll the window; the last of them remain.
    EXPECT_EQ(row(20), "? x");
    EXPECT_EQ(row(21), "");
    EXPECT_EQ(row(22), "Redo from start");
    EXPECT_EQ(row(23), "? 2.5");
    EXPECT_EQ(screen.line(), 24);
}

TEST_F(InputStatementTest, ThePromptTextComesBeforeTheQuestionMark)
{
    std::string target;
    keys.type("Acme").type({keyEnter});
    inputStatement(console, "Name", target);
    EXPECT_EQ(target, "Acme");
    EXPECT_EQ(row(1), "Name? Acme");
}

TEST_F(InputStatementTest, ANumberIsConvertedAndStored)
{
    float target = 0;
    // The blank inside the number is skipped, and 1234.5 is exact in binary, so comparing for
    // equality is sound.
    keys.type("1 234.50").type({keyEnter});
    inputStatement(console, "", target);
    EXPECT_EQ(target, 1234.5f);
}

TEST_F(InputStatementTest, ATextTargetReceivesACopyInItsOwnStorage)
{
    std::string target;
    // With room for 300 characters already reserved, the answer fits without reallocation. A
    // different data pointer afterwards would mean the target's buffer had been replaced instead
    // of written into.
    target.reserve(300);
    const char* storage = target.data();
    // The outer blanks and the quotes are dropped, while the comma between the quotes stays part
    // of the text.
    keys.type("  \"Alpha, Beta\"  ").type({keyEnter});
    inputStatement(console, "", target);
    EXPECT_EQ(target, "Alpha, Beta");
    EXPECT_EQ(target.data(), storage);
}

TEST_F(InputStatementTest, AStockNameWithACommaIsRefusedUnlessQuoted)
{
    std::string target = "before";
    keys.type("Alpha, Beta").type({keyEnter}).type("\"Alpha, Beta\"").type({keyEnter});
    inputStatement(console, "", target);
    EXPECT_EQ(target, "Alpha, Beta");
    EXPECT_EQ(row(3), "Redo from start");
}

TEST_F(InputStatementTest, AFullLineAnswerEndsWithOneLineBreak)
{
    std::string target;
    keys.type(std::string(78, 'n')).type({keyEnter});
    inputStatement(console, "", target);
    EXPECT_EQ(target, std::string(78, 'n'));
    EXPECT_EQ(screen.line(), 2);
    EXPECT_EQ(screen.column(), 1);
}

TEST_F(InputStatementTest, AFullLineRefusalStillLeavesOneEmptyLine)
{
    float target = 0;
    // 77 digits and the comma fill the row again, this time with a refused answer: one empty row
    // must still separate it from "Redo from start".
    keys.type(std::string(77, '1') + ",").type({keyEnter}).type("5").type({keyEnter});
    inputStatement(console, "", target);
    EXPECT_EQ(target, 5.0f);
    EXPECT_EQ(rows(5), (std::vector<std::string>{"? " + std::string(77, '1') + ",", "", "Redo from start", "? 5", ""}));
}

TEST_F(InputStatementTest, EnterOnAnEarlierLineOfALongAnswerContinuesBelowItsLastLine)
{
    // The answer stays on the screen whole: the output that follows starts
    // below its second line, not over it.
    std::string target;
    keys.type(std::string(100, 'n')).type({keyHome, keyEnter});
    inputStatement(console, "", target);
    EXPECT_EQ(target, std::string(100, 'n'));
    EXPECT_EQ(row(2), std::string(22, 'n'));
    EXPECT_EQ(screen.line(), 3);
    EXPECT_EQ(screen.column(), 1);
}

TEST_F(InputStatementTest, AnswersTypedAheadAreTakenInOrder)
{
    std::string name;
    float value = 0;
    std::string again;
    // All three answers are waiting before the first call, so each statement must stop at its own
    // CR and leave the rest for the next.
    keys.typeAhead("Acme\r12\r").typeAhead("y\r");
    inputStatement(console, "", name);
    inputStatement(console, "", value);
    inputStatement(console, "", again);
    EXPECT_EQ(name, "Acme");
    EXPECT_EQ(value, 12.0f);
    EXPECT_EQ(again, "y");
    EXPECT_EQ(rows(4), (std::vector<std::string>{"? Acme", "? 12", "? y", ""}));
}

// Every statement reads into the same answer line: nothing of a longer
// answer before may show in a shorter one, in its value or on the screen.
TEST_F(InputStatementTest, AShorterAnswerKeepsNothingOfTheLongerOneBefore)
{
    std::string name;
    float value = 1;
    float empty = 1;
    std::string again;
    keys.type("Acme Industries").type({keyEnter});
    // The cursor key passes over one column without typing, which leaves "1 2" on the screen and
    // converts to 12. A leftover "c" from "Acme" in that column would spoil both.
    keys.type("1").type({keyRight}).type("2").type({keyEnter});
    // Enter alone is accepted for a number and stores 0; the target starts at 1 so that the store
    // can be seen.
    keys.type({keyEnter});
    // Moving the cursor right beyond the "y" must not add blanks to the answer.
    keys.type("y").type({keyEnd, keyRight, keyRight}).type({keyEnter});
    inputStatement(console, "", name);
    inputStatement(console, "", value);
    inputStatement(console, "", empty);
    inputStatement(console, "", again);
    EXPECT_EQ(name, "Acme Industries");
    EXPECT_EQ(value, 12.0f);
    EXPECT_EQ(empty, 0.0f);
    EXPECT_EQ(again, "y");
    EXPECT_EQ(rows(5), (std::vector<std::string>{"? Acme Industries", "? 1 2", "?", "? y", ""}));
}

TEST_F(InputStatementTest, YCommaNIsRefused)
{
    std::string answer;
    keys.type("Y,N").type({keyEnter}).type("n").type({keyEnter});
    inputStatement(console, "", answer);
    EXPECT_EQ(answer, "n");
    EXPECT_EQ(row(3), "Redo from start");
}

TEST_F(InputStatementTest, InStreamOutputTheRefusalReadsLikeTheScreen)
{
    StringSink stream;
    StreamOutput streamScreen(TerminalInfo{}, stream);
    Console streamConsole{streamScreen, keys};
    float target = 0;
    keys.typeAhead("1E40\r12,5\r7\r");
    inputStatement(streamConsole, "", target);
    // Flushed before the comparison so that output still held back by the stream screen reaches
    // the sink.
    streamScreen.flush();
    EXPECT_EQ(target, 7.0f);
    EXPECT_EQ(stream.bytes(), "? 1E40\r\n\r\nOverflow\r\nRedo from start\r\n"
                              "? 12,5\r\n\r\nRedo from start\r\n"
                              "? 7\r\n");
}

// Standard input that is not the keyboard: its bytes, through a pipe, are
// the keys of their codes, but for the line ends (CR, LF or CR LF), and the
// end inside an answer ends that answer; the answer is still drawn on the
// screen.
struct BytesCase {
    const char* name;
    // A std::string, because some cases contain NUL bytes, which would cut a C string short; those
    // cases pass their length explicitly.
    std::string bytes;
    std::vector<std::string> answers;  // accepted in order, until the bytes end
    // The prompt is written before the end of input is noticed, so a bare "?" is left even after
    // an answer that the end itself completed.
    std::string lastRow;               // the screen row at the end of the input
};

void PrintTo(const BytesCase& c, std::ostream* out) { *out << c.name; }

class RedirectedInputTest : public InputStatementTest, public ::testing::WithParamInterface<BytesCase> {};

TEST_P(RedirectedInputTest, TakesEachByteAsItsKey)
{
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const std::string& bytes = GetParam().bytes;
    // The bytes are written before anyone reads, which works because every case is far smaller
    // than a pipe's buffer. Closing the write end afterwards is what lets the reader see the end
    // of input.
    ASSERT_EQ(::write(pipeEnds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(pipeEnds[1]);
    StreamInput input(pipeEnds[0]);
    Console redirected{screen, input};
    std::vector<std::string> accepted;
    int error = 0;
    try {
        // The loop has no exit of its own: it runs until inputStatement throws at the end of the
        // input, and the handler keeps the error number for the check below.
        for (std::string answer;;) {
            inputStatement(redirected, "", answer);
            accepted.push_back(answer);
        }
    } catch (const RunTimeError& e) {
        error = e.number;
    }
    ::close(pipeEnds[0]);
    EXPECT_EQ(error, inputPastEndOfFileErrorNumber);
    EXPECT_EQ(accepted, GetParam().answers);
    const int line = screen.line();
    EXPECT_EQ(row(line), GetParam().lastRow);
    // At the end of input the screen cursor stands at the end of the answer.
    // ("? " is two columns even when nothing follows it).
    EXPECT_EQ(screen.column(), std::max(3, static_cast<int>(GetParam().lastRow.size()) + 1));
}

// A CR LF pair counts once, so "abc\r\r\n12\r" gives "abc", an empty answer and "12". The tab
// after "ab" adds six blanks, putting "c" at the ninth character, so the stops count from the
// start of the answer, not from the screen edge. An answer that was begun counts even if nothing
// is left of it: "one\rtw" followed by ESC still yields an empty second answer.
INSTANTIATE_TEST_SUITE_P(
    Bytes, RedirectedInputTest,
    ::testing::Values(BytesCase{"CrLfIsOneLineEnd", "abc\r\n12\r\n", {"abc", "12"}, "?"},
                      BytesCase{"LfEndsAnAnswer", "abc\n12\n", {"abc", "12"}, "?"},
                      BytesCase{"LfCrIsTwoLineEnds", "abc\n\r12\r", {"abc", "", "12"}, "?"},
                      BytesCase{"CrCrLfIsAnEmptyAnswerBetween", "abc\r\r\n12\r", {"abc", "", "12"}, "?"},
                      BytesCase{"BackspaceDeletesLeft", "abc\bd\r", {"abd"}, "?"},
                      BytesCase{"EscErases", "abc\x1bxy\r", {"xy"}, "?"},
                      BytesCase{"TabIsTheTabFunction", "ab\tc\r", {"ab      c"}, "?"},
                      BytesCase{"ControlFunctions", "abc def\x02X\x0b\x06\x05Y\r", {"abc Y"}, "?"},
                      BytesCase{"NulIsRefusedAndDropped", std::string("a\0b\xfd\r", 5), {"ab"}, "?"},
                      BytesCase{"EndInsideAnAnswerEndsIt", "one\rtw", {"one", "tw"}, "?"},
                      BytesCase{"AnAnswerErasedAtTheEndWasBegun", "one\rtw\x1b", {"one", ""}, "?"},
                      BytesCase{"AnswerBegunByARefusedByte", std::string("one\n\0", 5), {"one", ""}, "?"},
                      BytesCase{"EmptyInput", "", {}, "?"}),
    [](const ::testing::TestParamInfo<BytesCase>& info) { return info.param.name; });

TEST_F(InputStatementTest, ABreakByteFromRedirectedInputIsTheBreak)
{
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ASSERT_EQ(::write(pipeEnds[1], "abc\x0b\x03", 5), 5);
    ::close(pipeEnds[1]);
    StreamInput input(pipeEnds[0]);
    Console redirected{screen, input};
    std::string answer;
    EXPECT_THROW(inputStatement(redirected, "", answer), BreakRequested);
    ::close(pipeEnds[0]);
    EXPECT_EQ(row(1), "? abc");
    // Two columns of prompt and three letters put the cursor at 6, just behind the answer, when
    // the break leaves the statement.
    EXPECT_EQ(screen.column(), 6);
}

}  // namespace
}  // namespace kelvaro
