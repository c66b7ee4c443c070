// The screen model: placement, wrapping, scrolling, clearing, the bottom line
// and the plain console output of the reports.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>

#include "console/screen.h"
#include "support/terminal_output.h"
#include "support/vterm_screen.h"

// Every block this program allocates is followed by guard bytes, checked
// when it is freed: a model that writes past its last cell is caught here,
// without a sanitizer. The header holds the block's size and keeps the
// alignment that malloc gives.
namespace {
// A multiple of malloc's alignment, so that the address handed out 16 bytes further on is aligned
// as malloc's own; it must also have room for a std::size_t.
constexpr std::size_t guardHeader = 16;
// An overrun is seen when it alters one of the 16 bytes directly behind the block.
constexpr std::size_t guardLength = 16;
constexpr unsigned char guardByte = 0xA5;
// Counts blocks, not bytes, and never goes down, so a test compares it before and after. It is
// constant-initialized, so a delete that runs before main can already use it.
std::atomic<int> damagedBlocks{0};
}  // namespace

// Lays a block out as header, the caller's bytes, guard. For size 10 it takes 42 bytes: the size
// at offset 0, the caller's bytes at 16 to 25, the guard at 26 to 41.
void* operator new(std::size_t size)
{
    auto* base = static_cast<unsigned char*>(std::malloc(guardHeader + size + guardLength));
    // Plain new must throw rather than return null; the nothrow form below relies on this
    // exception.
    if (base == nullptr) throw std::bad_alloc();
    std::memcpy(base, &size, sizeof size);
    // The guard starts at the exact byte after the requested size, with no rounding up, so an
    // overrun of a single byte lands in it. For size 0 it starts at the returned address itself.
    std::memset(base + guardHeader + size, guardByte, guardLength);
    return base + guardHeader;
}
// The replaced new takes its memory from malloc, so free is its match.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// The other forms of delete end here. The pointer must come from the operator new above, since the
// 16 bytes in front of it are read as its header.
void operator delete(void* p) noexcept
{
    if (p == nullptr) return;
    auto* base = static_cast<unsigned char*>(p) - guardHeader;
    std::size_t size;
    std::memcpy(&size, base, sizeof size);
    // The guard is found through the stored size, and the loop stops at the first altered byte, so
    // a block counts once however much of its guard was overwritten.
    for (std::size_t i = 0; i < guardLength; ++i)
        if (base[guardHeader + size + i] != guardByte) {
            ++damagedBlocks;
            break;
        }
    // malloc returned base, not p, so base is what free must get.
    std::free(base);
}
// The size passed in is not needed, because the header already holds it.
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
// The array forms forward to the single ones, so arrays carry the same header and guard.
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
// Goes through the throwing form to get the same layout, and turns its exception into the null
// pointer that nothrow callers test for.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }

namespace kelvaro {
namespace {

// The starting point for the geometry tests too: they copy it and change just the fields they are
// about.
TerminalInfo terminal80x25()
{
    TerminalInfo info;
    info.stdinIsTerminal = info.stdoutIsTerminal = info.canPositionCursor = true;
    info.columns = 80;
    info.rows = 25;
    return info;
}

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        screen.initScreen(terminal80x25(), terminal);
        screen.clearScreen();
    }
    // Returns the full width with trailing blanks, which is why expected rows go through padded.
    std::string row(int line) const
    {
        std::string text;
        for (int column = 1; column <= screen.width(); ++column) text += static_cast<char>(screen.cell(line, column));
        return text;
    }
    // The text must have at most 80 characters: with more, the unsigned subtraction would wrap to
    // a huge count and append would throw.
    static std::string padded(std::string text) { return text.append(80 - text.size(), ' '); }
    void expectCursor(int line, int column) const
    {
        EXPECT_EQ(screen.line(), line);
        EXPECT_EQ(screen.column(), column);
    }

    StringSink terminal;
    Screen screen;
};

TEST_F(ScreenTest, EmptyTextItemEndsTheLineOrDoesNothing)
{
    screen.printText("", Separator::semicolon);
    expectCursor(1, 1);
    screen.printText("", Separator::endOfLine);
    expectCursor(2, 1);
    EXPECT_EQ(row(1), padded(""));
}

TEST_F(ScreenTest, FullLineThenLineEndIsOneBreak)
{
    screen.printText(std::string(80, 'x'), Separator::semicolon);
    expectCursor(1, 81);
    screen.endLine();
    expectCursor(2, 1);
    screen.writeChar('y');
    EXPECT_EQ(row(2), padded("y"));
}

TEST_F(ScreenTest, SingleThatDoesNotFitStartsANewLine)
{
    screen.printText(std::string(75, '.'), Separator::semicolon);  // cursor at column 76
    screen.printSingle(12.5f, Separator::semicolon);
    EXPECT_EQ(row(2), padded(" 12.5 "));
    expectCursor(2, 7);

    screen.clearScreen();
    screen.printText(std::string(74, '.'), Separator::semicolon);  // cursor at column 75
    screen.printSingle(12.5f, Separator::semicolon);
    EXPECT_EQ(row(1), std::string(74, '.') + " 12.5 ");
    expectCursor(1, 81);
}

TEST_F(ScreenTest, LongItemWrapsFromColumnOneAndTheNextItemFitsBehindIt)
{
    std::string name;
    for (int i = 0; i < 100; ++i) name += static_cast<char>('a' + i % 26);
    screen.printText(name, Separator::semicolon);
    screen.printText(std::string(30, '*'), Separator::endOfLine);
    EXPECT_EQ(row(1), name.substr(0, 80));
    EXPECT_EQ(row(2), padded(name.substr(80) + std::string(30, '*')));
    expectCursor(3, 1);
}

TEST_F(ScreenTest, LineEndOnLastTextLineScrollsTheTextWindowOnly)
{
    screen.setLegend(true);
    for (int i = 1; i <= 24; ++i) screen.printText("line " + std::to_string(i), Separator::endOfLine);
    expectCursor(24, 1);
    EXPECT_EQ(row(1), padded("line 2"));
    EXPECT_EQ(row(23), padded("line 24"));
    EXPECT_EQ(row(24), padded(""));
    EXPECT_EQ(row(25).substr(0, 18), "1       2       3 ");  // the legend stays
}

TEST_F(ScreenTest, ClearScreenDrawsTheBottomLineByTheLegendFlag)
{
    screen.printText("text", Separator::endOfLine);
    screen.clearScreen();
    for (int line = 1; line <= 25; ++line) EXPECT_EQ(row(line), padded("")) << line;
    expectCursor(1, 1);

    screen.setLegend(true);
    screen.clearScreen();
    // Each key number has eight columns, so "2" stands in column 9 and "10" starts in column 73.
    EXPECT_EQ(row(25), "1       2       3       4       5       6       7       8       9       10      ");
    for (int line = 1; line <= 24; ++line) EXPECT_EQ(row(line), padded("")) << line;
}

TEST_F(ScreenTest, ControlCodesAreShownAsGlyphs)
{
    // The literal is split before the b because b is a hex digit and would otherwise become part
    // of the \x7f escape.
    screen.writeText(std::string("a\x01\x1b\x7f"
                                 "b"));
    EXPECT_EQ(screen.cell(1, 2), 1);
    EXPECT_EQ(screen.cell(1, 3), 27);
    EXPECT_EQ(screen.cell(1, 4), 127);
    expectCursor(1, 6);
}

TEST_F(ScreenTest, PlainOutputOnTheLastTextLineScrollsTheWholeScreen)
{
    for (int i = 1; i <= 23; ++i) screen.printText("line " + std::to_string(i), Separator::endOfLine);
    screen.writeText("answer");  // line 24
    screen.writePlain("\r\nHit any key\r\n");
    // "Hit any key" went to the bottom line, and its CR LF scrolled everything.
    EXPECT_EQ(row(1), padded("line 2"));
    EXPECT_EQ(row(23), padded("answer"));
    EXPECT_EQ(row(24), padded("Hit any key"));
    EXPECT_EQ(row(25), padded(""));
    // After the scroll the cursor is back in the text window, not on the bottom line.
    expectCursor(24, 1);
}

TEST_F(ScreenTest, PlainOutputMovesTheScreenCursorLineByLine)
{
    screen.printText("question", Separator::endOfLine);
    screen.writeText("? 12");
    screen.writePlain("\r\nDivision by zero\r\n");
    EXPECT_EQ(row(3), padded("Division by zero"));
    expectCursor(4, 1);
}

TEST(ScreenGeometryTest, OnlyATerminalThatPositionsItsCursorShowsTheModel)
{
    EXPECT_TRUE(Screen::canShow(terminal80x25()));
    TerminalInfo dumb = terminal80x25();
    dumb.canPositionCursor = false;
    EXPECT_FALSE(Screen::canShow(dumb));
    EXPECT_FALSE(Screen::canShow(TerminalInfo{}));  // a file
    // However small, a terminal shows a view of the screen.
    TerminalInfo tiny = terminal80x25();
    tiny.columns = tiny.rows = 1;
    EXPECT_TRUE(Screen::canShow(tiny));
}

// The legend on a terminal of every width up to the screen's: the whole
// legend in the model, its key numbers cut at the terminal's last column, and
// nothing written past either. At 73 columns the "10" starts in the last one.
TEST(ScreenGeometryTest, TheLegendEndsAtTheTerminalsLastColumn)
{
    const std::string legend = "1       2       3       4       5       6       7       8       9       10      ";
    for (int width = 2; width <= 80; ++width) {
        SCOPED_TRACE("a terminal of " + std::to_string(width) + " columns");
        // The inner block ends the screen's life before the count is read again: the guard behind
        // its cells is checked only when they are freed.
        const int damagedBefore = damagedBlocks.load();
        {
            TerminalInfo info = terminal80x25();
            info.columns = width;
            StringSink out;
            Screen screen;
            screen.initScreen(info, out);
            ASSERT_EQ(screen.width(), 80);
            screen.clearScreen();
            screen.setLegend(true);
            screen.flush();
            std::string model;
            for (int column = 1; column <= 80; ++column) model += static_cast<char>(screen.cell(25, column));
            EXPECT_EQ(model, legend);
            // Trailing blanks count: at width 10 this is "1       2 ".
            const std::string expected = legend.substr(0, static_cast<std::size_t>(width));

            // The emulator has the width the screen was told, so a glyph too many would wrap here
            // just as on a real terminal.
            test::VtermScreen terminal(width, 25);
            terminal.feed(out.bytes());
            EXPECT_EQ(terminal.row(25, true), expected);
            // A glyph past the last column would have wrapped and scrolled.
            for (int line = 1; line <= 24; ++line) EXPECT_EQ(terminal.row(line), "") << "row " << line;
            EXPECT_TRUE(terminal.scrolledOff().empty());
        }
        EXPECT_EQ(damagedBlocks.load(), damagedBefore) << "written past the end of the screen's cells";
    }
}

TEST(ScreenGeometryTest, EightyByTwentyFiveWhateverTheTerminalButTwentyFourRows)
{
    struct Case {
        int columns, rows;  // the terminal's at start; 0 x 0 when it cannot be read
        int lines;          // the screen's
    };
    // Rows of exactly 24 give a 24-line screen. The neighbours 23 and 26, much smaller and larger
    // sizes and 0 x 0 all give 25, and the columns make no difference.
    for (const Case c : {Case{80, 25, 25}, Case{80, 24, 24}, Case{132, 24, 24}, Case{1, 24, 24}, Case{80, 23, 25},
                         Case{80, 26, 25}, Case{79, 25, 25}, Case{60, 25, 25}, Case{80, 15, 25}, Case{40, 10, 25},
                         Case{1, 1, 25}, Case{80, 1, 25}, Case{1, 25, 25}, Case{132, 43, 25}, Case{0, 0, 25}}) {
        TerminalInfo info = terminal80x25();
        info.columns = c.columns;
        info.rows = c.rows;
        StringSink out;
        Screen screen;
        screen.initScreen(info, out);
        EXPECT_EQ(screen.width(), 80) << c.columns << "x" << c.rows;
        EXPECT_EQ(screen.height(), c.lines) << c.columns << "x" << c.rows;
        EXPECT_TRUE(out.bytes().empty()) << "written before the first screen operation";
    }
}

// The screen on a terminal emulator: after each update the terminal must
// show the screen's view exactly, however few of its lines the screen marked
// changed since the update before.
class ScreenOnTerminal {
public:
    ScreenOnTerminal(int columns, int rows) : terminal(columns, rows)
    {
        TerminalInfo info = terminal80x25();
        info.columns = columns;
        info.rows = rows;
        screen.initScreen(info, out);
        screen.clearScreen();
    }
    // One update; its bytes.
    std::string update()
    {
        // Only what this flush sends reaches the emulator. Bytes put into the sink outside an
        // update are dropped here, so a screen that relied on them would show up as a difference.
        out.bytes().clear();
        screen.flush();
        terminal.feed(out.bytes());
        return out.bytes();
    }
    // Emulator and screen must be given the same size; the emulator gets to see the result with
    // the next update.
    void resize(int columns, int rows)
    {
        terminal.resize(columns, rows);
        screen.repaint(columns, rows);
    }
    void lines(int first, int last)
    {
        for (int line = first; line <= last; ++line) {
            screen.setCursor(line, 1);
            screen.writeText("line " + std::to_string(line));
        }
    }
    // The view: the screen's left columns, its top lines or the band of
    // lines that ends at the cursor's line.
    testing::AssertionResult showsTheScreen() const
    {
        const int rows = std::min(screen.height(), terminal.rows());
        const int columns = std::min(screen.width(), terminal.columns());
        const int top = std::max(0, screen.line() - rows);
        for (int row = 1; row <= rows; ++row)
            for (int column = 1; column <= columns; ++column)
                if (terminal.cell(row, column) != test::shownGlyph(screen.cell(top + row, column), false))
                    return testing::AssertionFailure()
                           << "line " << top + row << ", column " << column << " differs; the terminal shows:\n"
                           << terminal.text();
        return testing::AssertionSuccess();
    }

    StringSink out;
    Screen screen;
    test::VtermScreen terminal;
};

// The ways an update could miss a change when only marked lines are
// compared: each case ends with an update that the terminal must follow.
TEST(ScreenUpdateTest, TheTerminalShowsEveryChangeSinceTheLastUpdate)
{
    struct Case {
        const char* name;
        int columns, rows;  // the terminal's
        // Leaves its last change unsent: the loop at the end makes the final update and the
        // comparison.
        std::function<void(ScreenOnTerminal&)> changes;
    };
    const Case cases[] = {
        {"a cell changed and changed back", 80, 25,
         [](ScreenOnTerminal& t) {
             t.screen.writeText("abc");
             t.update();
             t.screen.setCursor(1, 2);
             t.screen.writeChar('x');
             t.screen.setCursor(1, 2);
             t.screen.writeChar('b');
             EXPECT_EQ(t.update(), "") << "a line marked but unchanged sends nothing";
         }},
        {"a change above the view, then the view moves up to it", 80, 10,
         [](ScreenOnTerminal& t) {
             t.lines(1, 20);
             t.update();
             t.screen.setCursor(3, 1);
             t.screen.writeText("changed");
             t.screen.setCursor(20, 1);
             t.update();
             EXPECT_TRUE(t.showsTheScreen());
             t.screen.setCursor(3, 1);
         }},
        {"a change below the view, then the view moves down to it", 80, 10,
         [](ScreenOnTerminal& t) {
             t.lines(1, 10);
             t.update();
             t.screen.setCursor(14, 1);
             t.screen.writeText("fourteen");
             t.screen.setCursor(10, 1);
             t.update();
             EXPECT_TRUE(t.showsTheScreen());
             t.screen.setCursor(14, 1);
         }},
        {"lines scrolled up, changed before and after", 80, 25,
         [](ScreenOnTerminal& t) {
             t.lines(1, 24);
             t.update();
             t.screen.setCursor(5, 3);
             t.screen.writeChar('*');
             t.screen.setCursor(1, 3);
             t.screen.writeChar('*');  // scrolled away below
             t.screen.setCursor(24, 8);
             t.screen.endLine();
             t.screen.endLine();
             t.screen.writeText("new");
         }},
        {"lines scrolled up on a terminal of fewer rows", 80, 7,
         [](ScreenOnTerminal& t) {
             t.lines(1, 24);
             t.update();
             t.screen.setCursor(22, 1);
             t.screen.writeText("changed");
             t.screen.setCursor(24, 8);
             for (int n = 0; n < 3; ++n) t.screen.endLine();
         }},
        {"a scroll on a terminal of one row", 80, 1,
         [](ScreenOnTerminal& t) {
             t.lines(1, 24);
             t.update();
             t.screen.setCursor(24, 8);
             t.screen.endLine();
         }},
        {"more scrolls than the screen has lines", 80, 25,
         [](ScreenOnTerminal& t) {
             t.update();
             for (int n = 0; n < 60; ++n) t.screen.printText("item " + std::to_string(n), Separator::endOfLine);
         }},
        {"the whole screen scrolled by plain output", 80, 25,
         [](ScreenOnTerminal& t) {
             t.screen.setLegend(true);
             t.lines(1, 24);
             t.update();
             t.screen.writePlain("\r\nOverflow\r\nHit any key\r\n");
         }},
        {"the legend switched on, off and on", 80, 25,
         [](ScreenOnTerminal& t) {
             t.lines(1, 24);
             t.screen.setLegend(true);
             t.update();
             EXPECT_TRUE(t.showsTheScreen());
             t.screen.setLegend(false);
             t.update();
             EXPECT_TRUE(t.showsTheScreen());
             t.screen.setLegend(true);
         }},
        {"a clearing with the legend on", 80, 25,
         [](ScreenOnTerminal& t) {
             t.screen.setLegend(true);
             t.lines(1, 24);
             t.update();
             t.screen.clearScreen();
             t.screen.writeText("after");
         }},
        {"a repaint after a resize, then changes", 80, 25,
         [](ScreenOnTerminal& t) {
             t.lines(1, 24);
             t.update();
             t.resize(40, 10);
             t.screen.setCursor(24, 1);
             t.screen.writeText("on the smaller terminal");
             t.update();
             EXPECT_TRUE(t.showsTheScreen());
             t.screen.setCursor(20, 5);
             t.screen.writeText("then");
             t.update();
             EXPECT_TRUE(t.showsTheScreen());
             // Now larger than the screen: the whole 80 by 25 is in view, and the terminal's extra
             // rows and columns are not compared.
             t.resize(90, 30);
             t.screen.setCursor(2, 1);
             t.screen.writeText("larger");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new screen and emulator for each case, so no marks or cells carry over from the one
        // before.
        ScreenOnTerminal t(c.columns, c.rows);
        c.changes(t);
        t.update();
        EXPECT_TRUE(t.showsTheScreen());
    }
}

}  // namespace
}  // namespace kelvaro
