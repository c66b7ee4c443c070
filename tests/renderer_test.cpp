// The renderer against a terminal emulator: whatever the model goes through,
// the terminal shows exactly the model's cells and cursor, and no cell's
// byte ever reaches the terminal as a control.
#include "platform/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "platform/code_page.h"
#include "support/vterm_screen.h"

namespace kelvaro {
namespace {

using test::TerminalCursorShape;
using test::VtermScreen;

// ---- code page 437 ----

TEST(CodePage, GlyphsOfRepresentativeCodes)
{
    const std::pair<int, char32_t> cases[] = {
        {0, U' '},        {1, U'\u263A'},   {2, U'\u263B'},   {7, U'\u2022'},   {13, U'\u266A'},
        {27, U'\u2190'},  {31, U'\u25BC'},  {32, U' '},       {65, U'A'},       {126, U'~'},
        {127, U'\u2302'}, {128, U'\u00C7'}, {155, U'\u00A2'}, {158, U'\u20A7'}, {159, U'\u0192'},
        {169, U'\u2310'}, {176, U'\u2591'}, {179, U'\u2502'}, {196, U'\u2500'}, {201, U'\u2554'},
        {219, U'\u2588'}, {220, U'\u2584'}, {224, U'\u03B1'}, {225, U'\u00DF'}, {230, U'\u00B5'},
        {236, U'\u221E'}, {249, U'\u2219'}, {250, U'\u00B7'}, {254, U'\u25A0'}, {255, U'\u00A0'},
    };
    for (auto [code, glyph] : cases)
        EXPECT_EQ(static_cast<std::uint32_t>(cp437Glyph(static_cast<std::uint8_t>(code))),
                  static_cast<std::uint32_t>(glyph))
            << "code " << code;
}

TEST(CodePage, EveryGlyphIsDistinctPrintableAndMapsBack)
{
    std::set<char32_t> seen;
    for (int code = 1; code < 256; ++code) {
        const char32_t glyph = cp437Glyph(static_cast<std::uint8_t>(code));
        EXPECT_TRUE(seen.insert(glyph).second) << "code " << code << " repeats a glyph";
        EXPECT_FALSE(glyph < 32 || (glyph >= 127 && glyph < 160)) << "code " << code << " is a control";
        EXPECT_EQ(cp437FromUnicode(glyph), code);
    }
    for (char32_t c = 32; c < 127; ++c) EXPECT_EQ(cp437FromUnicode(c), static_cast<int>(c));
}

TEST(CodePage, ControlsAndForeignCharactersHaveNoCode)
{
    for (char32_t c = 0; c < 32; ++c) EXPECT_EQ(cp437FromUnicode(c), -1) << static_cast<int>(c);
    for (char32_t c = 127; c < 160; ++c) EXPECT_EQ(cp437FromUnicode(c), -1) << static_cast<int>(c);
    for (char32_t c : {U'\u20AC', U'\u00E3', U'\u4E00', U'\U0001F600', U'\uFFFD'})
        EXPECT_EQ(cp437FromUnicode(c), -1) << static_cast<std::uint32_t>(c);
}

TEST(CodePage, Utf8AtTheLengthBoundaries)
{
    const std::pair<char32_t, std::string> cases[] = {
        {U'\x00', std::string(1, '\0')},
        {U'\x7F', "\x7F"},
        {U'\u0080', "\xC2\x80"},
        {U'\u07FF', "\xDF\xBF"},
        {U'\u0800', "\xE0\xA0\x80"},
        {U'\u263A', "\xE2\x98\xBA"},
        {U'\uFFFF', "\xEF\xBF\xBF"},
        {U'\U00010000', "\xF0\x90\x80\x80"},
        {U'\U0010FFFF', "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& [c, expected] : cases) {
        char out[4];
        const std::size_t n = encodeUtf8(c, out);
        EXPECT_EQ(std::string(out, n), expected) << static_cast<std::uint32_t>(c);
    }
}

// ---- the renderer ----

// Keeps each write apart, so a test can count them.
class RecordingSink final : public ByteSink {
public:
    void write(std::string_view bytes) override { writes.emplace_back(bytes); }
    std::vector<std::string> writes;
};

// What a cell of the model must look like on the terminal.
std::string expectedCell(std::uint8_t code, bool utf8)
{
    const char32_t glyph = cp437Glyph(code);
    if (utf8) return test::utf8(glyph);
    return std::string(1, glyph >= 32 && glyph <= 126 ? static_cast<char>(glyph) : '?');
}

// Checks a renderer's output: outside escape sequences only the cursor's
// carriage return and the bell are controls, and in UTF-8 no C1 control is
// encoded; without UTF-8 nothing but ASCII is sent. Counts the bells.
testing::AssertionResult cleanOutput(const std::string& bytes, bool utf8, int& bells)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 0x1b) {
            if (i + 1 >= bytes.size()) return testing::AssertionFailure() << "escape at the end";
            if (bytes[i + 1] == '[') {
                std::size_t j = i + 2;
                while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) >= 0x20 &&
                       static_cast<unsigned char>(bytes[j]) <= 0x3f)
                    ++j;  // parameters
                while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) >= 0x20 &&
                       static_cast<unsigned char>(bytes[j]) <= 0x2f)
                    ++j;  // intermediates
                if (j >= bytes.size() || static_cast<unsigned char>(bytes[j]) < 0x40 ||
                    static_cast<unsigned char>(bytes[j]) > 0x7e)
                    return testing::AssertionFailure() << "broken control sequence at byte " << i;
                i = j + 1;
            } else {
                i += 2;  // ESC and one final, as ESC D
            }
            continue;
        }
        if (byte == '\r') {
            ++i;
            continue;
        }
        if (byte == '\a') {
            ++bells;
            ++i;
            continue;
        }
        if (byte < 0x20 || byte == 0x7f)
            return testing::AssertionFailure() << "control byte " << int(byte) << " at " << i;
        if (byte < 0x80) {
            ++i;
            continue;
        }
        if (!utf8) return testing::AssertionFailure() << "byte " << int(byte) << " at " << i << " without UTF-8";
        const int length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc2 ? 2 : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > bytes.size())
            return testing::AssertionFailure() << "bad UTF-8 at " << i;
        char32_t c = byte & (0x7f >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            if ((next & 0xc0) != 0x80) return testing::AssertionFailure() << "bad UTF-8 at " << i;
            c = (c << 6) | (next & 0x3f);
        }
        if (c >= 0x80 && c < 0xa0) return testing::AssertionFailure() << "C1 control encoded at " << i;
        i += static_cast<std::size_t>(length);
    }
    return testing::AssertionSuccess();
}

// A model, its renderer and the terminal that shows the renderer's output.
class Picture {
public:
    Picture(int width, int height, bool utf8, int terminalColumns = 0, int terminalRows = 0)
        : width_(width), height_(height), utf8_(utf8), cells_(static_cast<std::size_t>(width * height), ' '),
          renderer_(sink_, width, height, utf8),
          terminal_(terminalColumns ? terminalColumns : width, terminalRows ? terminalRows : height)
    {
    }

    std::uint8_t& cell(int line, int column) { return cells_[static_cast<std::size_t>((line - 1) * width_ + column - 1)]; }
    void text(int line, int column, std::string_view s)
    {
        for (char c : s) cell(line, column++) = static_cast<std::uint8_t>(c);
    }
    // The model's scroll of lines 1..bottom, told to the renderer as it happens.
    void scroll(int bottom)
    {
        std::memmove(&cell(1, 1), &cell(2, 1), static_cast<std::size_t>(width_ * (bottom - 1)));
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
        return take();
    }
    std::string release()
    {
        sink_.writes.clear();
        renderer_.release(frame());
        return take();
    }
    void invalidate() { renderer_.invalidate(); }

    VtermScreen& terminal() { return terminal_; }
    Renderer& renderer() { return renderer_; }

    // Every cell of the model, and the cursor when visible, as the terminal shows them.
    testing::AssertionResult shownAsModel()
    {
        for (int line = 1; line <= height_; ++line)
            for (int column = 1; column <= width_; ++column) {
                const std::string expected = expectedCell(cell(line, column), utf8_);
                const std::string shown = terminal_.cell(line, column);
                if (shown != expected)
                    return testing::AssertionFailure()
                           << "cell " << line << "," << column << " shows \"" << shown << "\" for code "
                           << int(cell(line, column)) << "\n" << terminal_.text();
            }
        if (terminal_.cursorVisible() != cursorVisible)
            return testing::AssertionFailure() << "cursor visible " << terminal_.cursorVisible();
        if (cursorVisible) {
            if (terminal_.cursorLine() != cursorLine || terminal_.cursorColumn() != cursorColumn)
                return testing::AssertionFailure()
                       << "cursor at " << terminal_.cursorLine() << "," << terminal_.cursorColumn() << ", model at "
                       << cursorLine << "," << cursorColumn;
            const auto shape = cursorShape == CursorShape::underline ? TerminalCursorShape::underline
                                                                     : TerminalCursorShape::block;
            if (terminal_.cursorShape() != shape) return testing::AssertionFailure() << "cursor shape differs";
        }
        if (terminal_.bellCount() != bellsAsked_)
            return testing::AssertionFailure() << terminal_.bellCount() << " bells for " << bellsAsked_;
        if (terminal_.usedAlternateScreen()) return testing::AssertionFailure() << "alternate screen used";
        if (terminal_.anyCellAttributes()) return testing::AssertionFailure() << "a cell has colours or attributes";
        return testing::AssertionSuccess();
    }

    int width_, height_;
    bool utf8_;
    int cursorLine = 1, cursorColumn = 1;
    bool cursorVisible = false;
    CursorShape cursorShape = CursorShape::underline;
    int bellsSent = 0;

private:
    std::string take()
    {
        EXPECT_LE(sink_.writes.size(), 1u) << "one write per update";
        std::string bytes;
        for (const auto& w : sink_.writes) bytes += w;
        EXPECT_TRUE(cleanOutput(bytes, utf8_, bellsSent));
        terminal_.feed(bytes);
        return bytes;
    }

    std::vector<std::uint8_t> cells_;
    RecordingSink sink_;
    Renderer renderer_;
    VtermScreen terminal_;
    int bellsAsked_ = 0;
};

// Width, height, UTF-8, seed.
class RandomModel : public testing::TestWithParam<std::tuple<int, int, bool, unsigned>> {};

TEST_P(RandomModel, TerminalAlwaysShowsTheModel)
{
    const auto [width, height, utf8, seed] = GetParam();
    Picture p(width, height, utf8);
    std::mt19937 random(seed);
    auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    auto anyCode = [&] { return static_cast<std::uint8_t>(uniform(0, 255)); };

    for (int round = 0; round < 1500; ++round) {
        const int operations = uniform(1, 6);
        for (int k = 0; k < operations; ++k) {
            switch (uniform(0, 13)) {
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
            }
        }
        p.update();
        ASSERT_TRUE(p.shownAsModel()) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, RandomModel,
                         testing::Values(std::make_tuple(80, 25, true, 1u), std::make_tuple(80, 25, false, 2u),
                                         std::make_tuple(80, 24, true, 3u), std::make_tuple(40, 25, true, 4u),
                                         std::make_tuple(80, 43, false, 5u), std::make_tuple(80, 50, true, 6u),
                                         std::make_tuple(80, 2, true, 7u), std::make_tuple(80, 3, false, 8u)));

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
    for (int line = 1; line <= 30; ++line) {
        const std::string expected = line == 3 ? "    Kelvaro" : "";
        EXPECT_EQ(p.terminal().row(line), expected) << "line " << line;
    }
}

TEST(Renderer, FullLastColumnOfTheLastLineScrollsNothing)
{
    for (bool utf8 : {true, false}) {
        Picture p(80, 25, utf8);
        for (int line = 1; line <= 25; ++line)
            for (int column = 1; column <= 80; ++column) p.cell(line, column) = static_cast<std::uint8_t>('A' + line);
        p.update();
        p.cell(25, 80) = 219;
        p.cell(1, 1) = 1;
        p.update();
        EXPECT_TRUE(p.shownAsModel());
        EXPECT_TRUE(p.terminal().scrolledOff().empty());
        // Writing after the pending wrap starts with an explicit move.
        p.cell(24, 80) = 'x';
        p.cell(25, 1) = 'y';
        p.update();
        EXPECT_TRUE(p.shownAsModel());
        EXPECT_TRUE(p.terminal().scrolledOff().empty());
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
        p.update();
        EXPECT_TRUE(p.shownAsModel()) << scrolls << " scrolls";
    }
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

}  // namespace
}  // namespace kelvaro
