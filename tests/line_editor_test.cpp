// The line editor on an in-memory screen: every editing function with its
// insert-mode rule, word moves, refused and ignored keys, batches of
// typed-ahead characters, the 255-character limit, and the display of the
// answer where writeChar would put it, wrapping and scrolling.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "console/line_editor.h"
#include "console/run_time_error.h"
#include "support/scripted_keys.h"

// Every allocation of this program is counted, so that a test can show
// that line entry itself allocates nothing.
namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size)
{
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Out of line, so that the compiler does not take a delete expression for
// a mismatched free().
[[gnu::noinline]] void releaseMemory(void* p) noexcept { std::free(p); }
void operator delete(void* p) noexcept { releaseMemory(p); }
void operator delete(void* p, std::size_t) noexcept { releaseMemory(p); }

namespace kelvaro {
namespace {

// A terminal that keeps its bytes and counts the writes.
class CountingSink final : public ByteSink {
public:
    void write(std::string_view bytes) override
    {
        bytes_.append(bytes);
        ++writes_;
    }
    const std::string& bytes() const { return bytes_; }
    int writes() const { return writes_; }
    int bells() const { return static_cast<int>(std::count(bytes_.begin(), bytes_.end(), '\a')); }

private:
    std::string bytes_;
    int writes_ = 0;
};

TerminalInfo terminalOfSize(int columns, int rows)
{
    TerminalInfo info;
    info.stdinIsTerminal = info.stdoutIsTerminal = info.canPositionCursor = true;
    info.columns = columns;
    info.rows = rows;
    return info;
}

class LineEditorTest : public ::testing::Test {
protected:
    void SetUp() override { start(80, 25); }

    void start(int columns, int rows)
    {
        screen.initScreen(terminalOfSize(columns, rows), terminal);
        screen.clearScreen();
    }

    // "? " at the screen cursor, then line entry, as the input statement does.
    std::string edit()
    {
        screen.writeChar('?');
        screen.writeChar(' ');
        return std::string(editAnswerLine(console, answer));
    }

    // The cursor index at each wait for a key, read from the screen cursor
    // of an answer that began in column 3 of line 1.
    void recordIndexes()
    {
        keys.onWait = [this] { indexes.push_back((screen.line() - 1) * screen.width() + screen.column() - 3); };
    }

    std::string row(int line) const
    {
        std::string text;
        for (int column = 1; column <= screen.width(); ++column) text += static_cast<char>(screen.cell(line, column));
        return text;
    }

    static std::string padded(std::string text, std::size_t width = 80)
    {
        return text.append(width - text.size(), ' ');
    }

    CountingSink terminal;
    Screen screen;
    ScriptedKeys keys;
    Console console{screen, keys};
    AnswerLine answer;
    std::vector<int> indexes;
};

struct EditCase {
    const char* name;
    std::vector<Key> keys;  // typed one at a time; Enter follows
    std::string answer;
};
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

// Characters are written as their codes; keys as the named values.
std::vector<Key> script(std::initializer_list<std::variant<const char*, Key>> parts)
{
    std::vector<Key> keys;
    for (const auto& part : parts) {
        if (const char* const* text = std::get_if<const char*>(&part)) {
            for (const char* c = *text; *c != '\0'; ++c) keys.push_back(Key(static_cast<unsigned char>(*c)));
        } else {
            keys.push_back(std::get<Key>(part));
        }
    }
    return keys;
}

class EditingFunctionTest : public LineEditorTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditingFunctionTest, GivesTheAnswer)
{
    for (Key key : GetParam().keys) keys.type({key});
    keys.type({keyEnter});
    EXPECT_EQ(edit(), GetParam().answer);
    EXPECT_TRUE(keys.finished());
    // What stands on the screen is the answer, blanks over the rest.
    EXPECT_EQ(row(1), padded("? " + GetParam().answer));
}

// Each case that involves insert mode is built so that a wrong mode gives a
// different answer: a character typed afterwards lands differently.
INSTANTIATE_TEST_SUITE_P(
    KeyTable, EditingFunctionTest,
    ::testing::Values(
        EditCase{"Typing", script({"abc"}), "abc"},
        EditCase{"HomeThenBackspaceRemovesTheFirst", script({"abc", keyHome, keyBackspace}), "bc"},
        EditCase{"BackspaceRemovesBeforeTheCursor", script({"abc", keyLeft, keyBackspace}), "ac"},
        EditCase{"CtrlHIsBackspace", script({"abc", ctrl('H')}), "ab"},
        EditCase{"BackspaceOnEmptyLine", script({keyBackspace, "a"}), "a"},
        EditCase{"BackspaceKeepsInsert", script({"abc", keyLeft, keyInsert, keyBackspace, "x"}), "axc"},
        EditCase{"OverwriteReplaces", script({"abc", keyHome, "x"}), "xbc"},
        EditCase{"InsOnTheBInserts", script({"abc", keyLeft, keyLeft, keyInsert, "x"}), "axbc"},
        EditCase{"CtrlRIsIns", script({"abc", keyLeft, keyLeft, ctrl('R'), "x"}), "axbc"},
        EditCase{"InsTwiceIsOverwrite", script({"abc", keyLeft, keyLeft, keyInsert, keyInsert, "x"}), "axc"},
        EditCase{"HomeSwitchesInsertOff", script({"abc", keyLeft, keyLeft, keyInsert, "x", keyHome, "Q"}), "Qxbc"},
        EditCase{"CtrlKIsHome", script({"abc", ctrl('K'), "Q"}), "Qbc"},
        EditCase{"DelRemovesAtCursor", script({"abc", keyHome, keyDelete}), "bc"},
        EditCase{"DelAtEndDoesNothing", script({"abc", keyDelete}), "abc"},
        EditCase{"DelKeepsInsert", script({"abcd", keyHome, keyInsert, keyDelete, "x"}), "xbcd"},
        EditCase{"LeftSwitchesInsertOff", script({"abc", keyLeft, keyInsert, keyLeft, "x"}), "axc"},
        EditCase{"CtrlBracketIsLeft", script({"abc", ctrl(']'), "x"}), "abx"},
        EditCase{"LeftAtStartDoesNothing", script({"ab", keyHome, keyLeft, "x"}), "xb"},
        EditCase{"RightAtEndEntersBlank", script({"ab", keyRight}), "ab "},
        EditCase{"RightMovesOver", script({"abc", keyHome, keyRight, "x"}), "axc"},
        EditCase{"RightSwitchesInsertOff", script({"abc", keyHome, keyInsert, keyRight, "x"}), "axc"},
        EditCase{"RightAtEndInInsertLengthens", script({"ab", keyInsert, keyRight, "c"}), "ab c"},
        EditCase{"CtrlBackslashIsRight", script({"ab", ctrl('\\')}), "ab "},
        EditCase{"EndGoesToEnd", script({"abc", keyHome, keyEnd, "x"}), "abcx"},
        EditCase{"CtrlNIsEnd", script({"abc", keyHome, ctrl('N'), "x"}), "abcx"},
        EditCase{"CtrlEndErasesToEnd", script({"abcdef", keyLeft, keyLeft, keyLeft, keyCtrlEnd}), "abc"},
        EditCase{"CtrlEIsCtrlEnd", script({"abcdef", keyHome, keyRight, ctrl('E')}), "a"},
        EditCase{"EscThenEnterIsEmpty", script({"abc", keyEsc}), ""},
        EditCase{"EscFromTheMiddle", script({"abcdef", keyHome, keyRight, keyEsc, "x"}), "x"},
        EditCase{"CtrlUIsEsc", script({"abc", ctrl('U'), "xy"}), "xy"},
        EditCase{"WordLeftSwitchesInsertOff", script({"one two", keyInsert, keyCtrlLeft, "x"}), "one xwo"},
        EditCase{"WordRightSwitchesInsertOff", script({"one two", keyHome, keyInsert, keyCtrlRight, "x"}), "one xwo"},
        EditCase{"TabToNextStop", script({"ab", keyTab, "x"}), "ab      x"},
        EditCase{"TabAtAStopIsEight", script({"abcdefgh", ctrl('I'), "x"}), "abcdefgh        x"},
        EditCase{"TabOverwrites", script({"abcdefghij", keyHome, keyRight, keyTab, "x"}), "a       xj"},
        EditCase{"TabInInsert", script({"ab", keyHome, keyInsert, keyTab}), "        ab"},
        EditCase{"TabKeepsInsert", script({"ab", keyHome, keyInsert, keyTab, "x"}), "        xab"},
        EditCase{"CtrlJSwitchesInsertOff", script({"abc", keyHome, keyInsert, ctrl('J'), "x"}), "xbc"},
        EditCase{"CtrlTKeepsInsert", script({"abc", keyHome, keyInsert, ctrl('T'), "x"}), "xabc"},
        EditCase{"CodeTwoFiftyThreeIsDropped", script({"a", Key(253), "b"}), "ab"},
        EditCase{
            "EnterableControlCodes",
            script({Key(1), Key(4), Key(15), Key(16), Key(17), Key(19), Key(22), Key(23), Key(24), Key(25), Key(26)}),
            "\x01\x04\x0F\x10\x11\x13\x16\x17\x18\x19\x1A"},
        EditCase{"HighCodes", script({Key(128), Key(127), Key(254), Key(255)}), "\x80\x7F\xFE\xFF"}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return info.param.name; });

struct WordCase {
    const char* text;
    Key key;
    std::vector<int> stops;  // cursor index after each press, from the end or the start
};
void PrintTo(const WordCase& c, std::ostream* os) { *os << '"' << c.text << "\", key " << c.key; }

class WordMoveTest : public LineEditorTest, public ::testing::WithParamInterface<WordCase> {};

TEST_P(WordMoveTest, StopsOnTheFirstCharacterOfAWord)
{
    const WordCase& c = GetParam();
    keys.type(c.text);
    if (c.key == keyCtrlRight || c.key == ctrl('F')) keys.type({keyHome});
    for (std::size_t i = 0; i < c.stops.size(); ++i) keys.type({c.key});
    keys.type({keyEnter});
    recordIndexes();
    EXPECT_EQ(edit(), c.text);
    std::vector<int> stops(indexes.end() - static_cast<std::ptrdiff_t>(c.stops.size()), indexes.end());
    EXPECT_EQ(stops, c.stops);
}

INSTANTIATE_TEST_SUITE_P(Words, WordMoveTest,
                         ::testing::Values(WordCase{"one two  three", keyCtrlLeft, {9, 4, 0, 0}},
                                           WordCase{"one two  three", ctrl('B'), {9, 4, 0}},
                                           WordCase{"one two  three", keyCtrlRight, {4, 9, 14, 14}},
                                           WordCase{"one two  three", ctrl('F'), {4, 9, 14}},
                                           // Only A-Z, a-z and 0-9 make words: the underscore, the hyphen and the
                                           // code page's accented letters separate them.
                                           WordCase{"a_b-c\x82"
                                                    "d9",
                                                    keyCtrlRight,
                                                    {2, 4, 6, 8}},
                                           WordCase{"a_b-c\x82"
                                                    "d9",
                                                    keyCtrlLeft,
                                                    {6, 4, 2, 0}},
                                           WordCase{"  lead", keyCtrlLeft, {2, 0}},
                                           WordCase{"tail  ", keyCtrlRight, {6}}, WordCase{"--", keyCtrlRight, {2}}));

TEST_F(LineEditorTest, RefusedKeysRingTheBellAndChangeNothing)
{
    const std::vector<Key> refused = {keyUp,         keyDown,         keyPageUp,   keyPageDown, keyCtrlHome,
                                      keyCtrlPageUp, keyCtrlPageDown, keyShiftTab, keyCtrl2,    keyModifiedFunction,
                                      keyAltRefused, keyUnmappable,   ctrl('G'),   ctrl('L'),   ctrl('^'),
                                      ctrl('_'),     Key(0)};
    keys.type("ab").type({keyLeft, keyInsert});
    for (Key key : refused) keys.type({key});
    keys.type({Key('x'), keyEnter});
    // Insert mode survives them all, and the cursor stays on the "b".
    EXPECT_EQ(edit(), "axb");
    EXPECT_EQ(terminal.bells(), static_cast<int>(refused.size()));
}

TEST_F(LineEditorTest, IgnoredKeysDoNothingAtAll)
{
    keys.type("ab").type({keyLeft, keyInsert});
    for (int f = keyF1; f <= keyF12; ++f) keys.type({Key(f)});
    keys.type({keyIgnored, Key(253), Key(keyTerminalGone + 100), Key(-5), Key('x'), keyEnter});
    EXPECT_EQ(edit(), "axb");
    EXPECT_EQ(terminal.bells(), 0);
}

TEST_F(LineEditorTest, The256thCharacterIsRefusedWithTheBell)
{
    keys.type(std::string(255, 'a')).type("b").type({keyEnter});
    EXPECT_EQ(edit(), std::string(255, 'a'));
    EXPECT_EQ(terminal.bells(), 1);
}

TEST_F(LineEditorTest, TheLimitHoldsForInsertTabAndRight)
{
    // Overwriting within a full line is fine; inserting, a tab that would
    // lengthen it and Right at its end are refused.
    keys.type(std::string(255, 'a')).type({keyHome, Key('b'), keyInsert, Key('c'), keyEnd, keyTab, keyRight, keyEnter});
    EXPECT_EQ(edit(), "b" + std::string(254, 'a'));
    EXPECT_EQ(terminal.bells(), 3);
}

TEST_F(LineEditorTest, ATabThatDoesNotFitEntersNoBlank)
{
    keys.type(std::string(250, 'a')).type({keyTab, keyEnter});
    // 6 blanks would be needed at index 250.
    EXPECT_EQ(edit(), std::string(250, 'a'));
    EXPECT_EQ(terminal.bells(), 1);
}

TEST_F(LineEditorTest, TypedAheadCharactersAreEnteredInBatchesOfSixteen)
{
    // 245 present; a burst of 20 is a batch of 16, of which 10 fit and 6 ring
    // the bell once, and a batch of 4, which rings it once more.
    keys.type(std::string(245, 'a')).type({keyEnd}).typeAhead("0123456789ABCDEFwxyz").type({keyEnter});
    EXPECT_EQ(edit(), std::string(245, 'a') + "0123456789");
    EXPECT_EQ(terminal.bells(), 2);
}

std::vector<Key> keysOf(const std::string& text)
{
    std::vector<Key> keys;
    for (char c : text) keys.push_back(Key(static_cast<unsigned char>(c)));
    return keys;
}

std::vector<Key> operator+(std::vector<Key> keys, const std::vector<Key>& more)
{
    keys.insert(keys.end(), more.begin(), more.end());
    return keys;
}

struct BatchCase {
    const char* name;
    // Typed one at a time; a character last would begin the burst's batch.
    std::vector<Key> before;
    std::string burst;       // then typed ahead at once
    std::vector<Key> after;  // typed ahead behind it; Enter follows
    std::string answer;
    int bells;
};
void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }

class OverlongBatchTest : public LineEditorTest, public ::testing::WithParamInterface<BatchCase> {};

// Of a batch that does not fit wholly, the characters that fit are entered
// at the cursor in order, and the rest ring the bell once.
TEST_P(OverlongBatchTest, EntersWhatFits)
{
    const BatchCase& c = GetParam();
    for (Key key : c.before) keys.type({key});
    keys.typeAhead(c.burst);
    for (Key key : c.after) keys.typeAhead({key});
    keys.type({keyEnter});
    EXPECT_EQ(edit(), c.answer);
    EXPECT_EQ(terminal.bells(), c.bells);
    EXPECT_TRUE(keys.finished());
}

const std::string a245(245, 'a');

INSTANTIATE_TEST_SUITE_P(
    Batches, OverlongBatchTest,
    ::testing::Values(
        // Overwriting inside the line: it may grow to 255 from the cursor on.
        BatchCase{"OverwriteInsideTheLine",
                  keysOf(a245 + "VWXYZ") + std::vector<Key>{keyEnd, keyLeft, keyLeft, keyLeft, keyLeft, keyLeft},
                  "0123456789ABCDEF",
                  {},
                  a245 + "0123456789",
                  1},
        // Inserting: what fits goes in at the cursor, the rest of the line
        // moves behind it.
        BatchCase{"InsertInsideTheLine",
                  keysOf(std::string(100, 'a') + std::string(150, 'b')) + std::vector<Key>{keyHome} +
                      std::vector<Key>(100, keyRight) + std::vector<Key>{keyInsert},
                  "0123456789ABCDEF",
                  {},
                  std::string(100, 'a') + "01234" + std::string(150, 'b'),
                  1},
        BatchCase{"InsertAtTheStart",
                  keysOf(std::string(250, 'b')) + std::vector<Key>{keyHome, keyInsert},
                  "0123456789",
                  {},
                  "01234" + std::string(250, 'b'),
                  1},
        BatchCase{
            "AFullLine", keysOf(std::string(255, 'a')) + std::vector<Key>{keyEnd}, "xyz", {}, std::string(255, 'a'), 1},
        // The batch that a key of another kind ends fits partly too.
        BatchCase{"EndedByAnotherKey",
                  keysOf(std::string(250, 'a')) + std::vector<Key>{keyEnd},
                  "012345678",
                  {keyHome, Key('Q')},
                  "Q" + std::string(249, 'a') + "01234",
                  1},
        // Right at the end still enters its blank whole or not at all.
        BatchCase{"ThenRightAtTheEnd",
                  keysOf(std::string(250, 'a')) + std::vector<Key>{keyEnd},
                  "01234567",
                  {keyRight},
                  std::string(250, 'a') + "01234",
                  2}),
    [](const ::testing::TestParamInfo<BatchCase>& info) { return info.param.name; });

struct PasteCase {
    int writeSize;  // the paste arrives in writes of this many, each a burst
    int bells;      // one for each burst or batch of 16 with characters refused
};
void PrintTo(const PasteCase& c, std::ostream* os) { *os << "writes of " << c.writeSize; }

class PasteTest : public LineEditorTest, public ::testing::WithParamInterface<PasteCase> {};

// The same paste of 300, whatever the bursts it arrives in, keeps its first
// 255 characters and is drawn once per batch.
TEST_P(PasteTest, KeepsTheFirst255Characters)
{
    std::string paste;
    for (int i = 0; i < 300; ++i) paste += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"[i % 62];
    const int size = GetParam().writeSize;
    int bursts = 0;
    for (int at = 0; at < 300; at += size, ++bursts) {
        const std::string burst = paste.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(size));
        keys.type(burst.substr(0, 1)).typeAhead(burst.substr(1));
    }
    keys.type({keyEnter});
    std::vector<int> writes;
    keys.onWait = [&] { writes.push_back(terminal.writes()); };
    EXPECT_EQ(edit(), paste.substr(0, 255));
    EXPECT_EQ(terminal.bells(), GetParam().bells);
    EXPECT_EQ(row(1), "? " + paste.substr(0, 78));
    EXPECT_EQ(row(4), padded(paste.substr(238, 17)));
    // A write for each batch: the bursts' batches of 16, the last of each
    // drawn at the wait that follows it.
    int batches = 0;
    for (int at = 0; at < 300; at += size) batches += (std::min(size, 300 - at) + 15) / 16;
    ASSERT_EQ(static_cast<int>(writes.size()), bursts + 1);
    EXPECT_EQ(writes.back() - writes.front(), batches);
}

INSTANTIATE_TEST_SUITE_P(Arrivals, PasteTest,
                         ::testing::Values(PasteCase{300, 4}, PasteCase{16, 4}, PasteCase{7, 7}, PasteCase{1, 45}),
                         [](const ::testing::TestParamInfo<PasteCase>& info) {
                             return "WritesOf" + std::to_string(info.param.writeSize);
                         });

TEST_F(LineEditorTest, ABatchEndsBeforeAKeyOfAnotherKind)
{
    // "xabc" is entered before Home is handled, "de" before Backspace.
    keys.type({Key('x')}).typeAhead("abc").typeAhead({keyHome}).typeAhead("de").typeAhead({keyBackspace, keyEnter});
    EXPECT_EQ(edit(), "dbc");
}

TEST_F(LineEditorTest, ABurstIsWrittenOncePerBatch)
{
    std::vector<int> writes;
    keys.onWait = [&] { writes.push_back(terminal.writes()); };
    keys.type("x").typeAhead(std::string(40, 'b')).type({keyEnter});
    EXPECT_EQ(edit(), "x" + std::string(40, 'b'));
    ASSERT_EQ(writes.size(), 2u);
    // Batches of 16, 16 and 8: the first two while keys still wait, the last
    // at the wait that follows.
    EXPECT_EQ(writes[1] - writes[0], 3);
}

TEST_F(LineEditorTest, CharactersTypedOneAtATimeAreWrittenOnceEach)
{
    std::vector<int> writes;
    keys.onWait = [&] { writes.push_back(terminal.writes()); };
    keys.type("abcdef").type({keyEnter});
    edit();
    ASSERT_EQ(writes.size(), 7u);
    for (std::size_t i = 1; i < writes.size(); ++i) EXPECT_EQ(writes[i] - writes[i - 1], 1) << i;
}

TEST_F(LineEditorTest, EnterPutsTheScreenCursorAtTheEndOfTheAnswer)
{
    keys.type("abcdef").type({keyHome, keyRight, keyEnter});
    EXPECT_EQ(edit(), "abcdef");
    EXPECT_EQ(screen.line(), 1);
    EXPECT_EQ(screen.column(), 9);
}

TEST_F(LineEditorTest, TheCursorStandsAtTheEditingPositionWhileWaiting)
{
    recordIndexes();
    keys.type("abc").type({keyLeft, keyLeft, keyRight, keyHome, keyEnd, keyBackspace, keyEnter});
    edit();
    EXPECT_EQ(indexes, (std::vector<int>{0, 1, 2, 3, 2, 1, 2, 0, 3, 2}));
}

TEST_F(LineEditorTest, ShorterAnswersAreBlankedBehind)
{
    keys.type("abcdefgh").type({keyHome, keyDelete, keyDelete, keyEnter});
    EXPECT_EQ(edit(), "cdefgh");
    EXPECT_EQ(row(1), padded("? cdefgh"));
}

TEST_F(LineEditorTest, AnAnswerLongerThan78CharactersContinuesOnTheNextLine)
{
    std::string text(78, 'a');
    text += "bcd";
    recordIndexes();
    keys.type(std::string(78, 'a'));
    keys.type("bcd").type({keyLeft, keyLeft, keyLeft, keyLeft, keyEnter});
    EXPECT_EQ(edit(), text);
    EXPECT_EQ(row(1), "? " + std::string(78, 'a'));
    EXPECT_EQ(row(2), padded("bcd"));
    // Just past column 80 the cursor shows at column 1 of the next line, and
    // from there it goes back to column 80 of the line above.
    ASSERT_GE(indexes.size(), 5u);
    EXPECT_EQ(indexes[78], 78);
    EXPECT_EQ(std::vector<int>(indexes.end() - 4, indexes.end()), (std::vector<int>{80, 79, 78, 77}));
    // Enter from column 80 of line 1, an earlier line than the answer's last:
    // the screen cursor goes to the answer's end, so that the output that
    // follows continues below the whole answer.
    EXPECT_EQ(screen.line(), 2);
    EXPECT_EQ(screen.column(), 4);
}

TEST_F(LineEditorTest, AnAnswerFillingItsLineEndsJustPastTheLastColumn)
{
    std::vector<std::pair<int, int>> cursor;
    keys.onWait = [&] { cursor.emplace_back(screen.line(), screen.column()); };
    keys.type(std::string(78, 'a')).type({keyEnter});
    EXPECT_EQ(edit(), std::string(78, 'a'));
    ASSERT_EQ(cursor.size(), 79u);
    EXPECT_EQ(cursor.back(), std::make_pair(2, 1));
    // The end of the answer is just past column 80 of line 1, so that the
    // line end that follows makes one break, not two.
    EXPECT_EQ(screen.line(), 1);
    EXPECT_EQ(screen.column(), 81);
    EXPECT_EQ(row(2), padded(""));
}

TEST_F(LineEditorTest, AnAnswerOnLine24ScrollsTheTextWindow)
{
    screen.setCursor(22, 1);
    screen.writeText("question");
    screen.endLine();
    screen.endLine();
    keys.type(std::string(78, 'a')).type("bc").type({keyHome, Key('X'), keyEnd, keyEnter});
    EXPECT_EQ(edit(), "X" + std::string(77, 'a') + "bc");
    // Showing the cursor past column 80 of line 24 scrolled the window once.
    EXPECT_EQ(row(21), padded("question"));
    EXPECT_EQ(row(22), padded(""));
    EXPECT_EQ(row(23), "? X" + std::string(77, 'a'));
    EXPECT_EQ(row(24), padded("bc"));
    EXPECT_EQ(row(25), padded(""));
    EXPECT_EQ(screen.line(), 24);
    EXPECT_EQ(screen.column(), 3);
}

TEST_F(LineEditorTest, ShowingTheCursorPastColumn80OnLine24ScrollsFirst)
{
    screen.setCursor(24, 1);
    std::vector<std::pair<int, int>> cursor;
    keys.onWait = [&] { cursor.emplace_back(screen.line(), screen.column()); };
    keys.type(std::string(78, 'a')).type({keyLeft, keyRight, keyEnter});
    edit();
    EXPECT_EQ(row(23), "? " + std::string(78, 'a'));
    EXPECT_EQ(row(24), padded(""));
    ASSERT_EQ(cursor.size(), 81u);
    EXPECT_EQ(cursor[78], std::make_pair(24, 1));
    EXPECT_EQ(cursor[79], std::make_pair(23, 80));
    EXPECT_EQ(cursor[80], std::make_pair(24, 1));
    // One scroll only, and the end of the answer moved up with it.
    EXPECT_EQ(screen.line(), 23);
    EXPECT_EQ(screen.column(), 81);
}

TEST_F(LineEditorTest, EditingAScrolledAnswerRedrawsItWhereItNowStands)
{
    screen.setCursor(24, 1);
    keys.type(std::string(160, 'a')).type({keyHome, keyInsert, Key('X'), keyEsc, Key('Y'), keyEnter});
    EXPECT_EQ(edit(), "Y");
    // 162 places from line 24: two scrolls; the answer began on line 22.
    EXPECT_EQ(row(22), padded("? Y"));
    EXPECT_EQ(row(23), padded(""));
    EXPECT_EQ(row(24), padded(""));
    EXPECT_EQ(screen.line(), 22);
    EXPECT_EQ(screen.column(), 4);
}

TEST_F(LineEditorTest, InsertingShiftsTheRestAcrossTheLineBreak)
{
    keys.type(std::string(78, 'a') + "b").type({keyHome, keyInsert, Key('X'), keyEnter});
    EXPECT_EQ(edit(), "X" + std::string(78, 'a') + "b");
    EXPECT_EQ(row(1), "? X" + std::string(77, 'a'));
    EXPECT_EQ(row(2), padded("ab"));
    // Enter on line 1 of a two-line answer: the output continues below its
    // second line.
    EXPECT_EQ(screen.line(), 2);
    EXPECT_EQ(screen.column(), 3);
}

TEST_F(LineEditorTest, CtrlTSwitchesTheLegendAndNothingElse)
{
    std::vector<std::string> bottom;
    std::vector<std::pair<int, int>> cursor;
    keys.onWait = [&] {
        bottom.push_back(row(25));
        cursor.emplace_back(screen.line(), screen.column());
    };
    keys.type("ab").type({ctrl('T'), ctrl('T'), keyEnter});
    EXPECT_EQ(edit(), "ab");
    ASSERT_EQ(bottom.size(), 5u);
    EXPECT_EQ(bottom[2], padded(""));
    EXPECT_EQ(bottom[3], "1       2       3       4       5       6       7       8       9       10      ");
    EXPECT_EQ(bottom[4], padded(""));
    EXPECT_EQ(cursor[3], std::make_pair(1, 5));
    EXPECT_EQ(row(1), padded("? ab"));
}

TEST_F(LineEditorTest, TheLegendStaysOnAcrossStatements)
{
    keys.type({ctrl('T'), keyEnter});
    edit();
    screen.endLine();
    keys.type({Key('a'), keyEnter});
    edit();
    EXPECT_TRUE(screen.legendOn());
}

TEST_F(LineEditorTest, BreakMovesTheCursorToTheEndOfTheAnswer)
{
    keys.type("abc").type({keyHome, keyInsert, Key('x'), ctrl('C')});
    EXPECT_THROW(edit(), BreakRequested);
    EXPECT_EQ(row(1), padded("? xabc"));
    EXPECT_EQ(screen.line(), 1);
    EXPECT_EQ(screen.column(), 7);
}

TEST_F(LineEditorTest, BreakEntersTheCharactersTypedAheadOfIt)
{
    keys.type({Key('a')}).typeAhead("bc").typeAhead({ctrl('C')});
    EXPECT_THROW(edit(), BreakRequested);
    EXPECT_EQ(row(1), padded("? abc"));
    EXPECT_EQ(screen.column(), 6);
}

TEST_F(LineEditorTest, BreakAfterALongAnswerFollowsItsEnd)
{
    keys.type(std::string(100, 'a')).type({keyHome, ctrl('C')});
    EXPECT_THROW(edit(), BreakRequested);
    EXPECT_EQ(screen.line(), 2);
    EXPECT_EQ(screen.column(), 23);
}

TEST_F(LineEditorTest, TheEndOfInputIsError62AtTheEndOfTheAnswer)
{
    keys.type("abc").type({keyHome});
    try {
        edit();
        FAIL() << "entry returned";
    } catch (const RunTimeError& error) {
        EXPECT_EQ(error.number, inputPastEndOfFileErrorNumber);
    }
    EXPECT_EQ(screen.column(), 6);
}

TEST_F(LineEditorTest, AGoneTerminalEndsEntry)
{
    keys.type("abc").type({keyTerminalGone});
    EXPECT_THROW(edit(), TerminalGone);
}

TEST_F(LineEditorTest, EveryAttemptStartsWithAnEmptyLine)
{
    keys.type("abc").type({keyHome, keyEnter});
    EXPECT_EQ(edit(), "abc");
    screen.endLine();
    keys.type("xy").type({keyEnter});
    EXPECT_EQ(edit(), "xy");
}

TEST_F(LineEditorTest, AnAnswerAtTheWindowsBottomKeepsItsPlacesAsItScrolls)
{
    // From line 23 the answer's 257 places need four lines: the text window
    // scrolls twice under the typed-ahead characters and the edits.
    screen.setCursor(23, 1);
    keys.typeAhead(std::string(200, 'a'))
        .type({keyHome, keyDelete, Key('b'), keyInsert, Key('c'), keyEnd, Key('d'), keyEsc, Key('e'), keyCtrlRight,
               keyEnter});
    EXPECT_EQ(edit(), "e");
    // The answer's start scrolled up one line, and its old places are blank.
    EXPECT_EQ(row(22), padded("? e"));
    EXPECT_EQ(row(23), padded(""));
    EXPECT_EQ(row(24), padded(""));
    keys.type(std::string(250, 'f')).type({keyHome, keyCtrlEnd, keyEnter});
    screen.endLine();
    EXPECT_EQ(edit(), "");
    // "? " and 250 places from line 23 need four lines: two more scrolls put
    // the prompt on line 21, where the emptied answer leaves the cursor.
    EXPECT_EQ(row(21), padded("?"));
    for (int line = 22; line <= 24; ++line) EXPECT_EQ(row(line), padded("")) << "line " << line;
    EXPECT_EQ(std::make_pair(screen.line(), screen.column()), std::make_pair(21, 3));
}

// The insert-mode column of the key table, read from the cursor shape the
// editor shows while it waits: a blinking underline in overwrite mode, a
// block in insert mode (DECSCUSR 3 and 1).
struct ModeCase {
    Key key;
    bool insertAfter;  // insert mode was on before the key
};
void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << "key " << c.key << (c.insertAfter ? ", insert on" : ", insert off");
}

class InsertModeTest : public LineEditorTest, public ::testing::WithParamInterface<ModeCase> {
protected:
    // The shape last sent to the terminal: true for insert mode.
    bool insertShown() const
    {
        std::size_t underline = terminal.bytes().rfind("\x1b[3 q");
        std::size_t block = terminal.bytes().rfind("\x1b[1 q");
        EXPECT_TRUE(underline != std::string::npos || block != std::string::npos);
        return block != std::string::npos && (underline == std::string::npos || block > underline);
    }
};

TEST_P(InsertModeTest, FollowsTheKeyTable)
{
    std::vector<bool> shown;
    keys.onWait = [&] { shown.push_back(insertShown()); };
    keys.type("abcdef").type({keyLeft, keyLeft, keyLeft, keyInsert, GetParam().key, keyEnter});
    edit();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_FALSE(shown[shown.size() - 3]);  // overwrite before Ins
    EXPECT_TRUE(shown[shown.size() - 2]);   // insert after it
    EXPECT_EQ(shown.back(), GetParam().insertAfter);
}

INSTANTIATE_TEST_SUITE_P(KeyTable, InsertModeTest,
                         ::testing::Values(
                             // switched off
                             ModeCase{keyLeft, false}, ModeCase{ctrl(']'), false}, ModeCase{keyRight, false},
                             ModeCase{ctrl('\\'), false}, ModeCase{keyHome, false}, ModeCase{ctrl('K'), false},
                             ModeCase{keyEnd, false}, ModeCase{ctrl('N'), false}, ModeCase{keyCtrlLeft, false},
                             ModeCase{ctrl('B'), false}, ModeCase{keyCtrlRight, false}, ModeCase{ctrl('F'), false},
                             ModeCase{keyCtrlEnd, false}, ModeCase{ctrl('E'), false}, ModeCase{keyEsc, false},
                             ModeCase{ctrl('U'), false}, ModeCase{ctrl('J'), false},
                             // switched
                             ModeCase{keyInsert, false}, ModeCase{ctrl('R'), false},
                             // kept
                             ModeCase{keyBackspace, true}, ModeCase{keyDelete, true}, ModeCase{keyTab, true},
                             ModeCase{ctrl('T'), true}, ModeCase{Key('x'), true}, ModeCase{ctrl('A'), true},
                             ModeCase{keyUp, true}, ModeCase{ctrl('G'), true}, ModeCase{keyF1, true},
                             ModeCase{keyIgnored, true}, ModeCase{Key(253), true}));

TEST_F(LineEditorTest, ANewAttemptStartsInOverwriteMode)
{
    keys.type({keyInsert, Key('a'), keyEnter});
    edit();
    screen.endLine();
    std::size_t before = terminal.bytes().size();
    keys.type({keyEnter});
    edit();
    std::string second = terminal.bytes().substr(before);
    EXPECT_NE(second.find("\x1b[3 q"), std::string::npos);
    EXPECT_EQ(second.find("\x1b[1 q"), std::string::npos);
}

// A sink that keeps nothing, so that writing to it allocates nothing.
class DiscardingSink final : public ByteSink {
public:
    void write(std::string_view bytes) override { count += bytes.size(); }
    std::size_t count = 0;
};

TEST(LineEntryAllocation, EntryAllocatesNothing)
{
    // Stream output with an echo on the keyboard's terminal: every editing
    // path runs, and only line entry's own work lies between the counts.
    DiscardingSink stream, echo;
    TerminalInfo info;
    info.stdinIsTerminal = true;
    StreamOutput screen(info, stream);
    ScriptedKeys keys;
    keys.type(std::string(300, 'a'))
        .type({keyHome, keyInsert, Key('b'), keyTab, keyCtrlRight, keyCtrlLeft, keyDelete, keyBackspace, keyEnd,
               keyRight, keyUp, ctrl('T'), keyEsc});
    keys.typeAhead(std::string(100, 'c')).type({keyLeft, keyCtrlEnd, keyEnter});
    Console console{screen, keys, &echo};
    AnswerLine answer;
    const long before = allocations.load();
    std::string_view line = editAnswerLine(console, answer);
    const long during = allocations.load() - before;
    EXPECT_EQ(line, std::string(99, 'c'));
    EXPECT_EQ(during, 0);
    EXPECT_GT(echo.count, 0u);
}

// Standard output redirected: the stream receives the accepted answer once,
// the terminal the keys come from (if any) a plain echo with relative moves.
class StreamEditorTest : public ::testing::Test {
protected:
    void start(bool keyboardIsTerminal)
    {
        if (keyboardIsTerminal) console.keyboardTerminal = &keyboard;
    }

    std::string edit()
    {
        screen.writeChar('?');
        screen.writeChar(' ');
        return std::string(editAnswerLine(console, answer));
    }

    CountingSink stream;
    CountingSink keyboard;
    StreamOutput screen{TerminalInfo{}, stream};  // standard output is not a terminal
    ScriptedKeys keys;
    Console console{screen, keys};
    AnswerLine answer;
};

struct EchoCase {
    const char* name;
    std::vector<Key> keys;  // typed one at a time; Enter follows
    std::string echo;       // what the keyboard's terminal shows, byte by byte
    std::string answer;
};
void PrintTo(const EchoCase& c, std::ostream* os) { *os << c.name; }

class EchoTest : public StreamEditorTest, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(EchoTest, TheTerminalFollowsTheEditsAndTheStreamGetsTheAnswer)
{
    start(true);
    for (Key key : GetParam().keys) keys.type({key});
    keys.type({keyEnter});
    EXPECT_EQ(edit(), GetParam().answer);
    screen.endLine();
    screen.flush();
    EXPECT_EQ(keyboard.bytes(), GetParam().echo);
    EXPECT_EQ(stream.bytes(), "? " + GetParam().answer + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Echo, EchoTest,
    ::testing::Values(EchoCase{"Typing", script({"abc"}), "abc\r\n", "abc"},
                      EchoCase{"Backspace", script({"ab", keyBackspace, "c"}), "ab\b \bc\r\n", "ac"},
                      EchoCase{"HomeDelThenEnter", script({"abc", keyHome, keyDelete}), "abc\b\b\bbc \b\b\bbc\r\n",
                               "bc"},
                      EchoCase{"InsertRedrawsTheRest", script({"abc", keyHome, keyInsert, "x"}),
                               "abc\b\b\bxabc\b\b\babc\r\n", "xabc"},
                      EchoCase{"Esc", script({"ab", keyEsc, "c"}), "ab\b\b  \b\bc\r\n", "c"},
                      // Codes other than 32 to 126 never reach the terminal as themselves.
                      EchoCase{"ControlAndHighCodes", script({Key(1), Key(27 + 128), Key(0x9B), "a"}), "???a\r\n",
                               "\x01\x9B\x9B"
                               "a"},
                      EchoCase{"RefusedKeyRingsTheTerminal", script({"a", keyUp, "b"}), "a\ab\r\n", "ab"}),
    [](const ::testing::TestParamInfo<EchoCase>& info) { return info.param.name; });

TEST_F(StreamEditorTest, WithBothRedirectedTheStreamGetsOnlyTheAnswerAsEdited)
{
    start(false);
    keys.type("abc").type({keyBackspace, Key('d'), keyHome, keyInsert, Key('x'), keyUp, keyTab, keyEnter});
    EXPECT_EQ(edit(), "x       abd");
    screen.endLine();
    screen.flush();
    // No redraws, no moves and no bell in the stream.
    EXPECT_EQ(stream.bytes(), "? x       abd\r\n");
    EXPECT_EQ(keyboard.writes(), 0);
}

TEST_F(StreamEditorTest, EachEchoUpdateIsOneWrite)
{
    start(true);
    keys.type("abcd").type({keyHome, keyEnter});
    edit();
    EXPECT_EQ(keyboard.writes(), 6);
}

TEST_F(StreamEditorTest, OnATerminalThatIsTheStreamTheAnswerIsWrittenOverItsEcho)
{
    // TERM=dumb: stream output to the terminal the keys come from. The echo
    // goes back to where the answer began, and the stream writes it there.
    start(true);
    console.streamIsKeyboardTerminal = true;
    keys.type("abc").type({keyLeft, keyBackspace, keyEnter});
    EXPECT_EQ(edit(), "ac");
    screen.endLine();
    screen.flush();
    EXPECT_EQ(keyboard.bytes(), "abc\b\bc \b\b\b");
    EXPECT_EQ(stream.bytes(), "? ac\r\n");
}

TEST_F(StreamEditorTest, ABreakLeavesTheAnswerInTheStreamForTheBreakReport)
{
    start(true);
    keys.type("ab").type({keyHome, ctrl('C')});
    EXPECT_THROW(edit(), BreakRequested);
    screen.flush();
    EXPECT_EQ(stream.bytes(), "? ab");
    EXPECT_EQ(keyboard.bytes(), "ab\b\bab\r\n");
}

TEST_F(StreamEditorTest, TheEndOfInputLeavesTheAnswerInTheStream)
{
    start(false);
    keys.type("12");
    EXPECT_THROW(edit(), RunTimeError);
    screen.flush();
    EXPECT_EQ(stream.bytes(), "? 12");
}

}  // namespace
}  // namespace kelvaro
