// The renderer against a terminal emulator: whatever the model goes through,
// the terminal shows exactly the model's cells and cursor, and no cell's
// byte ever reaches the terminal as a control.
#include "terminal/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include "support/terminal_output.h"
#include "support/vterm_screen.h"
#include "terminal/control_sequences.h"

namespace kelvaro {
namespace {

using test::TerminalCursorShape;
using test::VtermScreen;

// ---- the renderer ----

// Keeps each write apart, so a test can count them.
class RecordingSink final : public ByteSink {
public:
    void write(std::string_view bytes) override { writes.emplace_back(bytes); }
    std::vector<std::string> writes;
};

// A model, its renderer and the terminal that shows the renderer's output.
class Picture {
public:
    Picture(int width, int height, bool utf8, int terminalColumns = 0, int terminalRows = 0)
        : width_(width), height_(height), utf8_(utf8), cells_(static_cast<std::size_t>(width * height), ' '),
          changedLines_(static_cast<std::size_t>(height), 1), renderer_(sink_, width, height, utf8),
          terminal_(terminalColumns > 0 ? terminalColumns : width, terminalRows > 0 ? terminalRows : height)
    {
        // As the screen does at start: the terminal's size told before the
        // first update, whether it is smaller or larger than the model.
        if (terminalColumns > 0 && terminalRows > 0) renderer_.setTerminalSize(terminalColumns, terminalRows);
    }

    // A cell to change: its line is marked changed.
    std::uint8_t& cell(int line, int column)
    {
        changedLines_[static_cast<std::size_t>(line - 1)] = 1;
        return cells_[static_cast<std::size_t>((line - 1) * width_ + column - 1)];
    }
    std::uint8_t cellShown(int line, int column) const
    {
        return cells_[static_cast<std::size_t>((line - 1) * width_ + column - 1)];
    }
    void text(int line, int column, std::string_view s)
    {
        for (char c : s) cell(line, column++) = static_cast<std::uint8_t>(c);
    }
    // The model's scroll of lines 1..bottom, told to the renderer as it happens.
    void scroll(int bottom)
    {
        // Each line's mark moves up with it; the blank line is marked.
        const std::size_t rowBytes = static_cast<std::size_t>(width_);
        std::memmove(cells_.data(), cells_.data() + rowBytes, rowBytes * static_cast<std::size_t>(bottom - 1));
        std::memmove(changedLines_.data(), changedLines_.data() + 1, static_cast<std::size_t>(bottom - 1));
        std::fill_n(&cell(bottom, 1), width_, ' ');
        renderer_.noteScroll(bottom);
    }
    void bell()
    {
        renderer_.bell();
        ++bellsAsked_;
    }

    Frame frame() const
    {
        Frame f;
        f.width = width_;
        f.height = height_;
        f.cells = cells_.data();
        if (markChangedLines) f.changedLines = changedLines_.data();
        f.cursorLine = cursorLine;
        f.cursorColumn = cursorColumn;
        f.cursorVisible = cursorVisible;
        f.cursorShape = cursorShape;
        return f;
    }

    // One update; returns the bytes it wrote (at most one write).
    std::string update()
    {
        sink_.writes.clear();
        renderer_.update(frame());
        std::fill(changedLines_.begin(), changedLines_.end(), 0);
        return take();
    }
    std::string release()
    {
        sink_.writes.clear();
        renderer_.release(frame());
        return take();
    }
    void invalidate() { renderer_.invalidate(); }
    // The terminal resized, and the renderer told of its new size.
    void resizeTerminal(int columns, int rows)
    {
        terminal_.resize(columns, rows);
        renderer_.setTerminalSize(columns, rows);
    }

    VtermScreen& terminal() { return terminal_; }
    Renderer& renderer() { return renderer_; }

    // The part of the model a terminal of its size shows: the left columns
    // of the top lines, or of the band of lines that ends at the cursor's.
    int viewColumns() const { return std::min(width_, terminal_.columns()); }
    int viewRows() const { return std::min(height_, terminal_.rows()); }
    int viewTop() const { return std::max(0, std::clamp(cursorLine, 1, height_) - viewRows()); }

    // Every cell of the view, and the cursor when visible, as the terminal shows them.
    testing::AssertionResult shownAsModel()
    {
        const int top = viewTop();
        for (int row = 1; row <= viewRows(); ++row)
            for (int column = 1; column <= viewColumns(); ++column) {
                const int line = top + row;
                const std::string expected = test::shownGlyph(cellShown(line, column), utf8_);
                const std::string shown = terminal_.cell(row, column);
                if (shown != expected)
                    return testing::AssertionFailure()
                           << "cell " << line << "," << column << " shows \"" << shown << "\" on row " << row
                           << " for code " << int(cellShown(line, column)) << "\n"
                           << terminal_.text();
            }
        if (terminal_.cursorVisible() != cursorVisible)
            return testing::AssertionFailure() << "cursor visible " << terminal_.cursorVisible();
        if (cursorVisible) {
            const int row = std::clamp(cursorLine - top, 1, viewRows());
            const int column = std::min(cursorColumn, viewColumns());
            if (terminal_.cursorLine() != row || terminal_.cursorColumn() != column)
                return testing::AssertionFailure()
                       << "cursor at " << terminal_.cursorLine() << "," << terminal_.cursorColumn() << ", model at "
                       << cursorLine << "," << cursorColumn << ", view from line " << top + 1;
            const auto shape =
                cursorShape == CursorShape::underline ? TerminalCursorShape::underline : TerminalCursorShape::block;
            if (terminal_.cursorShape() != shape) return testing::AssertionFailure() << "cursor shape differs";
        }
        if (terminal_.bellCount() != bellsAsked_)
            return testing::AssertionFailure() << terminal_.bellCount() << " bells for " << bellsAsked_;
        if (terminal_.usedAlternateScreen()) return testing::AssertionFailure() << "alternate screen used";
        if (terminal_.anyCellAttributes()) return testing::AssertionFailure() << "a cell has colours or attributes";
        return testing::AssertionSuccess();
    }

    // A terminal larger than the model shows nothing beyond the model's cells.
    testing::AssertionResult blankOutsideModel()
    {
        for (int line = 1; line <= terminal_.rows(); ++line)
            for (int column = line > viewRows() ? 1 : viewColumns() + 1; column <= terminal_.columns(); ++column)
                if (terminal_.cell(line, column) != " ")
                    return testing::AssertionFailure()
                           << "cell " << line << "," << column << " outside the model shows \""
                           << terminal_.cell(line, column) << "\"\n"
                           << terminal_.text();
        return testing::AssertionSuccess();
    }

    int width_, height_;
    bool utf8_;
    int cursorLine = 1, cursorColumn = 1;
    bool cursorVisible = false;
    CursorShape cursorShape = CursorShape::underline;
    int bellsSent = 0;
    // The frames mark the lines changed since the last update, as the
    // screen's do; otherwise every line is compared.
    bool markChangedLines = false;

private:
    std::string take()
    {
        EXPECT_LE(sink_.writes.size(), 1u) << "one write per update";
        std::string bytes;
        for (const auto& w : sink_.writes) bytes += w;
        EXPECT_TRUE(test::cleanTerminalOutput(bytes, utf8_, bellsSent));
        terminal_.feed(bytes);
        return bytes;
    }

    std::vector<std::uint8_t> cells_;
    std::vector<std::uint8_t> changedLines_;
    RecordingSink sink_;
    Renderer renderer_;
    VtermScreen terminal_;
    int bellsAsked_ = 0;
};

// Width, height, UTF-8, seed; the terminal's columns and rows at start when
// they differ from the model's (0: the same), or -1 for a terminal resized
// at random.
using RandomCase = std::tuple<int, int, bool, unsigned, int, int>;
class RandomModel : public testing::TestWithParam<RandomCase> {};

void showTheModelThroughout(const RandomCase& randomCase, bool markChangedLines)
{
    const auto [width, height, utf8, seed, terminalColumns, terminalRows] = randomCase;
    Picture p(width, height, utf8, terminalColumns, terminalRows);
    p.markChangedLines = markChangedLines;
    // Negative sizes: a terminal that is resized now and then.
    const bool resizing = terminalColumns < 0;
    if (resizing) p.resizeTerminal(width, height);
    std::mt19937 random(seed);
    auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    auto anyCode = [&] { return static_cast<std::uint8_t>(uniform(0, 255)); };

    for (int round = 0; round < 1500; ++round) {
        const int operations = uniform(1, 6);
        for (int k = 0; k < operations; ++k) {
            switch (uniform(0, resizing ? 14 : 13)) {
            case 0:
            case 1:
            case 2:  // single cells, every code
                for (int n = uniform(1, 20); n > 0; --n) p.cell(uniform(1, height), uniform(1, width)) = anyCode();
                break;
            case 3:
            case 4: {  // a run of text, possibly reaching the last column
                const int line = uniform(1, height);
                const int column = uniform(1, width);
                for (int c = column, end = std::min(width, column + uniform(0, width)); c <= end; ++c)
                    p.cell(line, c) = uniform(0, 3) == 0 ? anyCode() : static_cast<std::uint8_t>(uniform(32, 126));
                break;
            }
            case 5: {  // a line cleared
                const int line = uniform(1, height);
                for (int c = 1; c <= width; ++c) p.cell(line, c) = ' ';
                break;
            }
            case 6:
            case 7:  // the text window scrolls, sometimes many times over
                for (int n = uniform(0, 3) == 0 ? uniform(1, 2 * height) : 1; n > 0; --n) {
                    p.scroll(height - 1);
                    if (uniform(0, 1)) p.cell(height - 1, uniform(1, width)) = anyCode();
                }
                break;
            case 8:  // the whole screen scrolls (the system's console output)
                for (int n = uniform(1, 3); n > 0; --n) p.scroll(height);
                break;
            case 9:
                p.cursorLine = uniform(1, height);
                p.cursorColumn = uniform(0, 2) == 0 ? width : uniform(1, width);
                break;
            case 10:
                p.cursorVisible = !p.cursorVisible;
                p.cursorShape = uniform(0, 1) ? CursorShape::underline : CursorShape::lowerHalfBlock;
                break;
            case 11:  // the terminal was scribbled on (a resumed job): repaint
                if (uniform(0, 4) == 0) {
                    p.terminal().feed("\x1b[5;7Hgarbage\x1b[1;" + std::to_string(height / 2) + "r\x1b[?25h");
                    p.invalidate();
                }
                break;
            case 12:
                if (uniform(0, 3) == 0) p.bell();
                break;
            case 13:  // the whole screen at once
                for (int line = 1; line <= height; ++line)
                    for (int c = 1; c <= width; ++c) p.cell(line, c) = anyCode();
                break;
            case 14:  // the terminal resized: smaller, as large or larger than the model
                if (uniform(0, 3) == 0) p.resizeTerminal(uniform(1, width + 5), uniform(1, height + 5));
                break;
            }
        }
        p.update();
        ASSERT_TRUE(p.shownAsModel()) << "round " << round;
        ASSERT_TRUE(p.blankOutsideModel()) << "round " << round;
    }
}

TEST_P(RandomModel, TerminalAlwaysShowsTheModel) { showTheModelThroughout(GetParam(), false); }

// Only the lines marked changed are compared, and the rows the terminal's
// own scrolls have put in doubt.
TEST_P(RandomModel, TerminalAlwaysShowsTheModelFromTheChangedLines) { showTheModelThroughout(GetParam(), true); }

INSTANTIATE_TEST_SUITE_P(Screens, RandomModel,
                         testing::Values(RandomCase{80, 25, true, 1, 0, 0}, RandomCase{80, 25, false, 2, 0, 0},
                                         RandomCase{80, 24, true, 3, 0, 0}, RandomCase{40, 25, true, 4, 0, 0},
                                         RandomCase{80, 43, false, 5, 0, 0}, RandomCase{80, 50, true, 6, 0, 0},
                                         RandomCase{80, 2, true, 7, 0, 0}, RandomCase{80, 3, false, 8, 0, 0},
                                         RandomCase{80, 25, true, 9, 132, 43}, RandomCase{40, 25, false, 10, 80, 25},
                                         RandomCase{80, 25, true, 11, -1, -1}, RandomCase{80, 25, false, 12, -1, -1},
                                         RandomCase{40, 43, true, 13, -1, -1}, RandomCase{80, 3, true, 14, -1, -1},
                                         // Smaller than the model from the start, down to a single cell.
                                         RandomCase{80, 25, true, 15, 1, 1}, RandomCase{80, 25, false, 16, 1, 25},
                                         RandomCase{80, 25, true, 17, 80, 1}, RandomCase{80, 25, true, 18, 40, 10},
                                         RandomCase{80, 24, false, 19, 79, 2}));

TEST(Renderer, FirstUpdateBlanksTheWholeTerminal)
{
    // A larger terminal with old output all over it: outside the model's
    // 80 x 25 cells it must end up blank too.
    Picture p(80, 25, true, 100, 30);
    std::string old;
    for (int line = 1; line <= 30; ++line) old += "\x1b[" + std::to_string(line) + "H" + std::string(100, '#');
    p.terminal().feed(old);
    p.text(3, 5, "Kelvaro");
    p.update();
    EXPECT_TRUE(p.shownAsModel());
    EXPECT_TRUE(p.blankOutsideModel());
}

TEST(Renderer, FullLastColumnOfTheLastLineScrollsNothing)
{
    // The model's whole size, and terminals that show only a view of it,
    // down to a single cell: the view's last cell is the terminal's.
    struct Size {
        int columns, rows;
    };
    for (const Size size : {Size{80, 25}, Size{1, 1}, Size{1, 25}, Size{80, 1}, Size{2, 2}, Size{40, 10}})
        for (const int cursorLine : {1, 25})
            for (const bool utf8 : {true, false}) {
                SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows) + ", cursor on line " +
                             std::to_string(cursorLine) + (utf8 ? ", UTF-8" : ""));
                Picture p(80, 25, utf8, size.columns, size.rows);
                p.cursorLine = cursorLine;
                for (int line = 1; line <= 25; ++line)
                    for (int column = 1; column <= 80; ++column)
                        p.cell(line, column) = static_cast<std::uint8_t>('A' + line);
                p.update();
                p.cell(25, 80) = 219;
                p.cell(1, 1) = 1;
                p.cell(cursorLine, size.columns) = 'z';
                p.update();
                EXPECT_TRUE(p.shownAsModel());
                EXPECT_TRUE(p.terminal().scrolledOff().empty());
                // Writing after the pending wrap starts with an explicit move.
                p.cell(24, 80) = 'x';
                p.cell(25, 1) = 'y';
                p.cell(cursorLine, 1) = 'w';
                p.update();
                EXPECT_TRUE(p.shownAsModel());
                EXPECT_TRUE(p.terminal().scrolledOff().empty());
                // The cursor shown in the view's last cell, then the release.
                p.cursorVisible = true;
                p.cursorColumn = 80;
                p.update();
                EXPECT_TRUE(p.shownAsModel());
                p.release();
                EXPECT_TRUE(p.terminal().scrolledOff().empty());
                EXPECT_EQ(p.terminal().cursorLine(), std::min(cursorLine, size.rows));
                EXPECT_EQ(p.terminal().cursorColumn(), size.columns);
            }
}

TEST(Renderer, TextWindowScrollIsCheapAndKeepsTheBottomLine)
{
    Picture p(80, 25, true);
    for (int line = 1; line <= 24; ++line) p.text(line, 1, "line " + std::to_string(line));
    p.text(25, 1, "1       2       3");
    p.update();
    p.scroll(24);
    p.text(24, 1, "line 25");
    const std::string bytes = p.update();
    EXPECT_TRUE(p.shownAsModel());
    EXPECT_EQ(p.terminal().row(25), "1       2       3");
    // The region is set once (7 bytes), then a scroll and its text cost little.
    EXPECT_LE(bytes.size(), 7 + std::string("line 25").size() + 16) << testing::PrintToString(bytes);
    p.scroll(24);
    p.text(24, 1, "line 26");
    EXPECT_LE(p.update().size(), std::string("line 26").size() + 16);
    EXPECT_TRUE(p.shownAsModel());
}

TEST(Renderer, ManyScrollsBetweenUpdates)
{
    // Fewer than a screenful, exactly one, and more: each between two updates.
    for (int scrolls : {3, 23, 24, 25, 26, 60}) {
        Picture p(80, 25, true);
        for (int line = 1; line <= 25; ++line) p.text(line, 1, "row " + std::to_string(line));
        p.update();
        for (int n = 0; n < scrolls; ++n) {
            p.scroll(n % 5 == 4 ? 25 : 24);
            p.text(24, 3, "new " + std::to_string(n));
        }
        const std::string sent = p.update();
        EXPECT_TRUE(p.shownAsModel()) << scrolls << " scrolls";
        // Up to a screenful the terminal scrolls too; beyond, it is painted
        // afresh from its defaults (the queue of scrolls starts empty at
        // each update).
        EXPECT_EQ(sent.find(control::defaultRendition) != std::string::npos, scrolls > 25) << scrolls << " scrolls";
    }
}

TEST(Renderer, ShorterTerminalScrollsWithTheModelInsteadOfRepainting)
{
    // Twenty rows for 25 lines: with the cursor on line 24, lines 5 to 24.
    Picture p(80, 25, true);
    p.resizeTerminal(80, 20);
    for (int line = 1; line <= 24; ++line) p.text(line, 1, "line " + std::to_string(line));
    p.cursorLine = 24;
    p.update();
    ASSERT_TRUE(p.shownAsModel());
    // A scroll of the text window: the terminal's rows scroll too.
    p.scroll(24);
    p.text(24, 1, "line 25");
    EXPECT_LE(p.update().size(), 7 + std::string("line 25").size() + 16);
    EXPECT_TRUE(p.shownAsModel());
    // The cursor going down past the band: the band follows by a scroll.
    p.cursorLine = 10;
    p.update();
    ASSERT_TRUE(p.shownAsModel());
    for (int line = 21; line <= 23; ++line) {
        p.cursorLine = line;
        p.text(line, 1, "again " + std::to_string(line));
        EXPECT_LE(p.update().size(), std::string("again 21").size() + 24) << "line " << line;
        EXPECT_TRUE(p.shownAsModel());
    }
}

TEST(Renderer, ClearedScreenWithNewTextCostsLittle)
{
    // A full screen, then the model cleared but for one short line: the
    // terminal is cleared too rather than overwritten cell by cell; a line
    // shortened at its end is erased to the line's end.
    Picture p(80, 25, true);
    for (int line = 1; line <= 25; ++line) p.text(line, 1, std::string(80, static_cast<char>('a' + line % 26)));
    p.update();
    for (int line = 1; line <= 25; ++line) p.text(line, 1, std::string(80, ' '));
    p.text(1, 1, "Kelvaro");
    EXPECT_LT(p.update().size(), 40u);
    EXPECT_TRUE(p.shownAsModel());
    p.text(3, 1, std::string(70, 'x'));
    p.update();
    p.text(3, 10, std::string(61, ' '));
    EXPECT_LT(p.update().size(), 16u);
    EXPECT_TRUE(p.shownAsModel());
}

TEST(Renderer, UnchangedModelWritesNothing)
{
    Picture p(80, 25, true);
    p.text(1, 1, "Hello");
    p.cursorVisible = true;
    p.cursorLine = 2;
    p.cursorColumn = 3;
    p.update();
    EXPECT_EQ(p.update(), "");
    p.cursorVisible = false;
    p.update();
    EXPECT_EQ(p.update(), "");
}

TEST(Renderer, CursorShapesAndVisibility)
{
    Picture p(80, 25, true);
    p.update();
    EXPECT_FALSE(p.terminal().cursorVisible());
    p.cursorVisible = true;
    p.cursorShape = CursorShape::underline;
    p.cursorLine = 24;
    p.cursorColumn = 80;
    p.update();
    EXPECT_TRUE(p.shownAsModel());
    EXPECT_EQ(p.terminal().cursorShape(), TerminalCursorShape::underline);
    EXPECT_TRUE(p.terminal().cursorBlinking());
    p.cursorShape = CursorShape::lowerHalfBlock;
    p.update();
    EXPECT_EQ(p.terminal().cursorShape(), TerminalCursorShape::block);
    p.cursorVisible = false;
    p.update();
    EXPECT_FALSE(p.terminal().cursorVisible());
}

TEST(Renderer, ATypedCharacterAtTheCursorCostsItsOwnByte)
{
    Picture p(80, 25, true);
    p.text(24, 1, "? ");
    p.cursorVisible = true;
    p.cursorLine = 24;
    p.cursorColumn = 3;
    p.update();
    // Typed at the end of the answer: the glyph alone, the cursor moves on.
    p.text(24, 3, "7");
    p.cursorColumn = 4;
    EXPECT_EQ(p.update(), "7");
    EXPECT_TRUE(p.shownAsModel());
    // Anything that moves the cursor elsewhere first hides it again.
    p.text(24, 3, "8");
    const std::string moved = p.update();
    EXPECT_EQ(moved.rfind("\x1b[?25l", 0), 0u) << moved;
    EXPECT_TRUE(p.shownAsModel());
    // A glyph in the last column leaves the terminal waiting to wrap: the
    // cursor has to be placed, so it is hidden for that.
    p.cursorColumn = 80;
    p.update();
    p.text(24, 80, "9");
    p.cursorLine = 25;
    p.cursorColumn = 1;
    const std::string wrapped = p.update();
    EXPECT_EQ(wrapped.rfind("\x1b[?25l", 0), 0u) << wrapped;
    EXPECT_TRUE(p.shownAsModel());
}

// A key that changes no cell (Left, Right, Home, End, a word left or right)
// only moves the cursor: the move is sent alone, without hiding the cursor
// around it (a move to the right may write the glyphs it passes over), unless
// the cursor's shape changes with it.
TEST(Renderer, AMoveAloneIsSentWithoutHidingTheCursor)
{
    struct Case {
        const char* name;
        int line, column;  // where the cursor goes from line 24, column 10
        bool reshaped;     // insert mode switched on with it
        const char* move;  // the bytes expected; null: the cursor hidden and shown
    };
    for (const Case c :
         {Case{"Left", 24, 9, false, "\x1b[D"}, Case{"Right", 24, 11, false, "h"}, Case{"Home", 24, 3, false, "\r? "},
          Case{"End", 24, 12, false, "hi"}, Case{"to the line above", 23, 80, false, "\x1b[23;80H"},
          Case{"Left with a new shape", 24, 9, true, nullptr}}) {
        SCOPED_TRACE(c.name);
        Picture p(80, 25, true);
        p.text(24, 1, "? abcdefghij");
        p.cursorVisible = true;
        p.cursorLine = 24;
        p.cursorColumn = 10;
        p.update();
        p.cursorLine = c.line;
        p.cursorColumn = c.column;
        if (c.reshaped) p.cursorShape = CursorShape::lowerHalfBlock;
        const std::string bytes = p.update();
        if (c.move != nullptr) {
            EXPECT_EQ(bytes, c.move);
        } else {
            EXPECT_EQ(bytes.rfind("\x1b[?25l", 0), 0u) << bytes;
        }
        EXPECT_TRUE(p.shownAsModel());
    }
}

TEST(Renderer, InvalidateRepaintsAScribbledTerminal)
{
    Picture p(80, 25, false);
    for (int line = 1; line <= 25; ++line) p.text(line, 2, std::string(line, 'a' + static_cast<char>(line % 26)));
    p.update();
    p.terminal().feed("\x1b[H\x1b[2Jsomething else\x1b[10;20Hand more");
    p.invalidate();
    p.update();
    EXPECT_TRUE(p.shownAsModel());
}

TEST(Renderer, ReleaseLeavesAnOrdinaryTerminal)
{
    Picture p(80, 25, true);
    p.text(1, 1, "bye");
    p.cursorVisible = true;
    p.cursorShape = CursorShape::underline;
    p.update();
    for (int n = 0; n < 3; ++n) p.scroll(24);  // the region is set now
    p.cursorVisible = false;
    p.update();
    p.cursorLine = 22;
    p.cursorColumn = 4;
    p.release();
    EXPECT_TRUE(p.terminal().cursorVisible());
    EXPECT_EQ(p.terminal().cursorLine(), 22);
    EXPECT_EQ(p.terminal().cursorColumn(), 4);
    EXPECT_EQ(p.terminal().cursorShape(), TerminalCursorShape::block);  // the emulator's default
    // The whole screen scrolls again, bottom line included: a line feed on
    // line 25 pushes line 1 off the top.
    const std::size_t before = p.terminal().scrolledOff().size();
    p.terminal().feed("\x1b[25H\n");
    EXPECT_EQ(p.terminal().scrolledOff().size(), before + 1);
}

// The terminal's own style, as it reported it at start, is what the release
// gives back after the program's shapes: the emulator ends as it began.
TEST(Renderer, ReleaseGivesBackTheTerminalsOwnStyle)
{
    struct Shown {
        TerminalCursorShape shape;
        bool blinking;
    };
    // CSI n SP q for n from 0: 0 and 1 a blinking block, then steady and
    // blinking in turn, block, underline, bar.
    const Shown styles[] = {{TerminalCursorShape::block, true},     {TerminalCursorShape::block, true},
                            {TerminalCursorShape::block, false},    {TerminalCursorShape::underline, true},
                            {TerminalCursorShape::underline, false}, {TerminalCursorShape::bar, true},
                            {TerminalCursorShape::bar, false}};
    for (int style = 0; style <= 6; ++style) {
        Picture p(80, 25, true);
        p.terminal().feed(control::cursorStyle(style));
        p.renderer().setTerminalCursorStyle(style);
        p.cursorVisible = true;
        p.cursorShape = CursorShape::lowerHalfBlock;
        p.update();
        p.cursorShape = CursorShape::underline;
        p.update();
        ASSERT_EQ(p.terminal().cursorShape(), TerminalCursorShape::underline) << style;
        const std::string bytes = p.release();
        EXPECT_NE(bytes.find(control::cursorStyle(style).view()), std::string::npos) << style;
        EXPECT_EQ(p.terminal().cursorShape(), styles[style].shape) << style;
        EXPECT_EQ(p.terminal().cursorBlinking(), styles[style].blinking) << style;
    }
}

// A shape is given back only where the program changed it; the Linux console
// keeps its own sequences, whatever style it is told.
TEST(Renderer, TheOwnStyleIsSentOnlyToUndoAShapeAndNeverToTheLinuxConsole)
{
    Picture p(80, 25, true);
    p.renderer().setTerminalCursorStyle(4);
    p.update();
    EXPECT_EQ(p.release().find(" q"), std::string::npos);

    RecordingSink sink;
    Renderer console(sink, 80, 25, true, ShapeControl::linuxConsole);
    console.setTerminalCursorStyle(4);
    std::vector<std::uint8_t> cells(80 * 25, ' ');
    Frame frame;
    frame.cells = cells.data();
    frame.cursorVisible = true;
    frame.cursorShape = CursorShape::underline;
    console.update(frame);
    console.release(frame);
    std::string all;
    for (const std::string& write : sink.writes) all += write;
    EXPECT_EQ(all.find(" q"), std::string::npos);
    EXPECT_TRUE(sink.writes.back().find("\x1b[?0c") != std::string::npos);
}

TEST(Renderer, BellGoesOutWithTheNextUpdate)
{
    Picture p(80, 25, true);
    p.update();
    p.bell();
    p.bell();
    EXPECT_EQ(p.terminal().bellCount(), 0);
    const std::string bytes = p.update();
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\a'), 2);
    EXPECT_TRUE(p.shownAsModel());
}

// ---- what gives the terminal back after a stop or an end from outside ----

struct RestoreCase {
    const char* name;
    ShapeControl shapes;
    int style;  // the terminal's own, as it reported it; -1: it did not say
    int terminalColumns, terminalRows;
    int cursorLine, cursorColumn;
    bool cursorVisible;
    CursorShape shape;
    int scrollBottom;  // a scroll of lines 1..this before the update; 0: none
    const char* restore;
};

void PrintTo(const RestoreCase& c, std::ostream* out) { *out << c.name; }

class RestoreTest : public ::testing::TestWithParam<RestoreCase> {};

// Whatever the frame, the restore is the whole screen to scroll, the cursor
// shown at its place on the terminal, in the terminal's own shape; and the
// keeper has it before the update that makes it due reaches the terminal.
TEST_P(RestoreTest, IsTheCursorsPlaceInTheTerminalsOwnShape)
{
    const RestoreCase& c = GetParam();
    std::vector<std::string> log;
    struct Sink final : ByteSink {
        std::vector<std::string>& log;
        explicit Sink(std::vector<std::string>& l) : log(l) {}
        void write(std::string_view bytes) override { log.push_back("update"); (void)bytes; }
    } sink(log);
    struct Keeper final : RestoreKeeper {
        std::vector<std::string>& log;
        explicit Keeper(std::vector<std::string>& l) : log(l) {}
        void keep(std::string_view restore) override { log.emplace_back(restore); }
    } keeper(log);
    Renderer renderer(sink, 80, 25, true, c.shapes);
    renderer.setTerminalSize(c.terminalColumns, c.terminalRows);
    if (c.style >= 0) renderer.setTerminalCursorStyle(c.style);
    renderer.setRestoreKeeper(&keeper);
    EXPECT_EQ(renderer.restore(), "") << "nothing to give back before the first update";
    std::vector<std::uint8_t> cells(80 * 25, ' ');
    Frame frame;
    frame.cells = cells.data();
    frame.cursorLine = 12;
    frame.cursorColumn = 40;
    renderer.update(frame);
    log.clear();
    if (c.scrollBottom > 0) renderer.noteScroll(c.scrollBottom);
    cells[1] = 'K';  // so that the update has something to write
    frame.cursorLine = c.cursorLine;
    frame.cursorColumn = c.cursorColumn;
    frame.cursorVisible = c.cursorVisible;
    frame.cursorShape = c.shape;
    renderer.update(frame);
    EXPECT_EQ(renderer.restore(), c.restore);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], c.restore) << "the keeper is given the restore first";
    EXPECT_EQ(log[1], "update");
}

const RestoreCase restoreCases[] = {
    {"AtAnAnswer", ShapeControl::spaceQ, -1, 80, 25, 18, 3, true, CursorShape::underline, 0,
     "\x1b[r\x1b[18;3H\x1b[0 q\x1b[?25h"},
    {"InTheTerminalsSteadyBar", ShapeControl::spaceQ, 6, 80, 25, 18, 3, true, CursorShape::underline, 0,
     "\x1b[r\x1b[18;3H\x1b[6 q\x1b[?25h"},
    {"InsertModesBlockGivesBackTheUnderline", ShapeControl::spaceQ, 4, 80, 25, 24, 10, true,
     CursorShape::lowerHalfBlock, 0, "\x1b[r\x1b[24;10H\x1b[4 q\x1b[?25h"},
    {"HiddenInTheTopCorner", ShapeControl::spaceQ, 2, 80, 25, 1, 1, false, CursorShape::terminalDefault, 0,
     "\x1b[r\x1b[H\x1b[2 q\x1b[?25h"},
    {"PastAFullLineAtTheLastColumn", ShapeControl::spaceQ, -1, 80, 25, 25, 81, false,
     CursorShape::terminalDefault, 0, "\x1b[r\x1b[25;80H\x1b[0 q\x1b[?25h"},
    {"AfterTheTextWindowScrolled", ShapeControl::spaceQ, -1, 80, 25, 24, 3, true, CursorShape::underline, 24,
     "\x1b[r\x1b[24;3H\x1b[0 q\x1b[?25h"},
    {"AfterTheWholeScreenScrolled", ShapeControl::spaceQ, 1, 80, 25, 25, 1, false, CursorShape::terminalDefault,
     25, "\x1b[r\x1b[25H\x1b[1 q\x1b[?25h"},
    {"OnATerminalOfTwentyFourRows", ShapeControl::spaceQ, -1, 80, 24, 25, 5, true, CursorShape::underline, 0,
     "\x1b[r\x1b[24;5H\x1b[0 q\x1b[?25h"},
    {"OnANarrowTerminal", ShapeControl::spaceQ, -1, 40, 25, 10, 60, true, CursorShape::underline, 0,
     "\x1b[r\x1b[10;40H\x1b[0 q\x1b[?25h"},
    {"OnTheLinuxConsole", ShapeControl::linuxConsole, -1, 80, 25, 18, 3, true, CursorShape::underline, 0,
     "\x1b[r\x1b[18;3H\x1b[?0c\x1b[?25h"},
    {"OnTheLinuxConsoleAStyleIsNotItsOwn", ShapeControl::linuxConsole, 6, 80, 25, 18, 3, true,
     CursorShape::lowerHalfBlock, 0, "\x1b[r\x1b[18;3H\x1b[?0c\x1b[?25h"},
};

INSTANTIATE_TEST_SUITE_P(Frames, RestoreTest, ::testing::ValuesIn(restoreCases),
                         [](const ::testing::TestParamInfo<RestoreCase>& info) { return std::string(info.param.name); });

// The keeper hears of the restore only when it changes: an update that
// leaves the cursor where it was hands nothing over.
TEST(Renderer, TheRestoreIsHandedOverOnlyWhenItChanges)
{
    StringSink sink;
    struct Counter final : RestoreKeeper {
        int handed = 0;
        void keep(std::string_view) override { ++handed; }
    } keeper;
    Renderer renderer(sink, 80, 25, true);
    renderer.setRestoreKeeper(&keeper);
    std::vector<std::uint8_t> cells(80 * 25, ' ');
    Frame frame;
    frame.cells = cells.data();
    frame.cursorLine = 18;
    frame.cursorColumn = 3;
    renderer.update(frame);
    EXPECT_EQ(keeper.handed, 1);
    cells[0] = 'A';
    renderer.update(frame);
    EXPECT_EQ(keeper.handed, 1) << "the cursor did not move";
    frame.cursorColumn = 4;
    renderer.update(frame);
    EXPECT_EQ(keeper.handed, 2);
}

}  // namespace
}  // namespace kelvaro
