#pragma once
// The screen model against what a terminal emulator shows after the
// renderer's bytes: every cell the terminal shows must be the model's glyph,
// every cell beside the model blank, and a shown cursor where the model's is.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "console/screen.h"
#include "support/vterm_screen.h"
#include "terminal/code_page.h"

namespace kelvaro::fuzz {

inline void fail(const char* what, int line = 0, int column = 0)
{
    std::fprintf(stderr, "fuzz check failed: %s (line %d, column %d)\n", what, line, column);
    std::abort();
}

inline void check(bool condition, const char* what, int line = 0, int column = 0)
{
    if (!condition) fail(what, line, column);
}

// The part of the model a terminal of the given size shows, at its top-left
// corner: model lines firstLine .. firstLine + lines - 1, columns 1 .. columns.
struct ShownPart {
    int firstLine = 1;
    int lines = 0;
    int columns = 0;
};

// A terminal at least as large as the model shows all of it; a smaller one
// the view that fits it.
inline std::optional<ShownPart> shownPart(int modelWidth, int modelHeight, int terminalColumns, int terminalRows,
                                          int cursorLine)
{
    // Cut at the terminal's last column; the top lines, or the band that
    // ends at the cursor's line when that would not fit.
    const int columns = std::min(modelWidth, terminalColumns);
    const int lines = std::min(modelHeight, terminalRows);
    const int firstLine = 1 + std::max(0, std::clamp(cursorLine, 1, modelHeight) - lines);
    return ShownPart{firstLine, lines, columns};
}

// The character the terminal shows for a code: the code-page-437 glyph in
// UTF-8, otherwise ASCII glyphs as themselves and '?' for the rest.
inline char32_t shownGlyph(std::uint8_t code, bool utf8)
{
    const char32_t glyph = cp437Glyph(code);
    if (utf8) return glyph;
    return glyph >= 32 && glyph <= 126 ? glyph : U'?';
}

struct ExpectedCursor {
    bool visible = false;
    CursorShape shape = CursorShape::terminalDefault;
};

inline void checkTerminalShowsModel(const test::VtermScreen& terminal, const Screen& screen, bool utf8,
                                    ExpectedCursor cursor)
{
    // The band follows the display cursor's line, which after the system's
    // console output (a report on the bottom line) is that output's line.
    const std::optional<ShownPart> part =
        shownPart(screen.width(), screen.height(), terminal.columns(), terminal.rows(), screen.displayCursorLine());
    if (!part) return;
    for (int row = 1; row <= terminal.rows(); ++row) {
        const int line = part->firstLine + row - 1;
        for (int column = 1; column <= terminal.columns(); ++column) {
            const bool inModel = row <= part->lines && column <= part->columns;
            const char32_t expected = inModel ? shownGlyph(screen.cell(line, column), utf8) : U' ';
            if (terminal.codePoint(row, column) != expected) {
                std::fprintf(stderr, "terminal shows U+%04X, model U+%04X\n",
                             static_cast<unsigned>(terminal.codePoint(row, column)), static_cast<unsigned>(expected));
                fail("a cell differs from the model", row, column);
            }
        }
    }
    check(terminal.cursorVisible() == cursor.visible, "cursor visibility");
    if (!cursor.visible) return;
    // Column W + 1, a full line not yet wrapped, shows on the line's last cell.
    const int row = screen.line() - part->firstLine + 1;
    const int column = std::min(screen.column(), part->columns);
    check(terminal.cursorLine() == row && terminal.cursorColumn() == column, "cursor position", terminal.cursorLine(),
          terminal.cursorColumn());
    if (cursor.shape == CursorShape::underline)
        check(terminal.cursorShape() == test::TerminalCursorShape::underline, "underline cursor shape");
    if (cursor.shape == CursorShape::lowerHalfBlock)
        check(terminal.cursorShape() == test::TerminalCursorShape::block, "block cursor shape");
}

}  // namespace kelvaro::fuzz
