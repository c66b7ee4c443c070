#pragma once
// Brings a terminal up to date with the screen model. The model is the truth;
// the renderer keeps a copy of what the terminal shows and sends only the
// differences, in one write per update.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/byte_sink.h"
#include "terminal/control_sequences.h"
#include "terminal/terminal_restore.h"
#include "terminal/control_sequences.h"

namespace kelvaro {

enum class CursorShape { underline, lowerHalfBlock, terminalDefault };

// How the terminal is told the cursor's shape. The xterm family and most
// others take CSI n SP q; the Linux console drops every sequence with an
// intermediate byte (the blank) and has its own CSI ? n c.
enum class ShapeControl { spaceQ, linuxConsole };

// One picture of the model: width * height cell codes, row-major, and the
// display cursor. Lines and columns count from 1. The cursor's line, shown
// or not, also decides which lines a shorter terminal shows.
struct Frame {
    int width = 80;
    int height = 25;
    const std::uint8_t* cells = nullptr;
    // One mark per line, nonzero where a cell of the line may have changed
    // since the last update (a line scrolled up takes its mark along), so
    // that only those lines are compared; null: any line may have changed.
    const std::uint8_t* changedLines = nullptr;
    int cursorLine = 1;
    int cursorColumn = 1;
    bool cursorVisible = false;
    CursorShape cursorShape = CursorShape::terminalDefault;
};

// How the terminal is driven (ECMA-48 / VT100 sequences only, no terminfo):
// - The main screen, never the alternate one. The first update (and every
//   repaint) resets the scroll region and the graphic rendition to the
//   terminal's defaults, clears the whole terminal and paints the model in
//   the top-left W x H cells. The program's one attribute, 07h, is the
//   terminal's default colours: no colour is ever sent.
// - A scroll of the text window scrolls the terminal's own region of lines
//   1..H-1 (set once) with an index at its bottom line, so a scroll costs a
//   few bytes; a scroll of the whole screen sets the region to lines 1..H
//   first (a larger terminal keeps its lines below the model). More scrolls
//   between two updates than the screen has lines: a repaint.
// - The display cursor is hidden while cells are written and shown at the
//   frame's cursor afterwards. Underline: a blinking underline; the PC's
//   lower-half block: a blinking block, the nearest a terminal has. The
//   Linux console shows the PC's two shapes themselves.
// - Each update sends the shorter of: the queued scrolls and the changed
//   cells (old text past a line's new end erased to the line's end), or a
//   cleared terminal with the model's non-blank cells painted afresh. The
//   changed cells are looked for on the lines the frame marks changed and
//   on the rows the terminal's own scrolls left blank; a repaint compares
//   them all.
// - An update that changes no cell and keeps the cursor's shape sends only
//   the cursor's move: the cursor is not hidden and shown around it.
// - After a glyph in the last column the terminal waits to wrap; the next
//   write always starts with an explicit move, so nothing ever scrolls.
// - A terminal smaller than the model shows a view of it: the model's left
//   columns, cut at the terminal's last column, and its top lines, or, when
//   the cursor's line lies below them, the band of lines that ends at the
//   cursor's line. Nothing is written past the terminal's last column or
//   row, so the terminal never wraps or scrolls by itself, and a line is
//   only ever shown on its own row of the view. The band moving down
//   scrolls the terminal; any other change of the view repaints.
class Renderer {
public:
    // utf8: show each code as its code-page-437 glyph; otherwise codes whose
    // glyph is ASCII (0 is a blank, 32..126) as themselves and the rest as '?'.
    Renderer(ByteSink& terminal, int width, int height, bool utf8, ShapeControl shapes = ShapeControl::spaceQ);

    // Lines 1..regionBottom of the model scrolled up by one (regionBottom is
    // H - 1 for the text window, H for the whole screen). Must be told at the
    // moment it happens, so the terminal can scroll too instead of repainting.
    void noteScroll(int regionBottom);
    // The first update also blanks the terminal outside the model's cells.
    void update(const Frame& frame);
    // The next update repaints everything (a resized or resumed terminal).
    void invalidate();
    // The terminal's size now; until told, it is taken to hold the model.
    // A size that changes what the terminal shows repaints it.
    void setTerminalSize(int columns, int rows);
    // Queued for the next update: the bell.
    void bell();
    // At exit: scroll region reset, cursor shown at the frame's cursor with
    // the terminal's own shape; written at once.
    void release(const Frame& frame);
    // The terminal's own shape, as the terminal reported it (the style n of
    // CSI n SP q): what the release and the restore after a signal give
    // back. Untold, they give back the terminal's default, CSI 0 SP q. Told
    // before the first update. The Linux console, which takes no CSI n SP
    // q, keeps its own default.
    void setTerminalCursorStyle(int style);
    // What gives the terminal back if a stop or an end from outside comes
    // now: the whole screen to scroll, the cursor shown where the last
    // update put it, in the terminal's own shape. Empty before the first
    // update. The keeper, when there is one, is given it before each update
    // that changes it is written.
    std::string_view restore() const { return restore_.view(); }
    void setRestoreKeeper(RestoreKeeper* keeper) { keeper_ = keeper; }

private:
    // Where the terminal's cursor is, as far as the renderer knows; after a
    // glyph in the last column it is not known (the pending wrap).
    struct Position {
        int line = 0;
        int column = 0;
        bool known = false;
    };
    // What the terminal shows, as far as the renderer knows: all that
    // painting changes. An update may paint in two ways and keep the
    // shorter; the way that loses is undone by assigning back the state
    // from before it.
    struct Shown {
        std::basic_string<std::uint8_t> cells;  // the view's cells, when repaint_ is false
        Position at;                            // where the terminal's cursor is
        int regionBottom = 0;                   // the scroll region is lines 1..this; 0: all of it
    };

    void resize(int width, int height);
    void fitView();
    int viewTop(const Frame& frame) const;
    void scrollTerminal(int bottom);
    const std::uint8_t* viewLine(const Frame& frame, int line) const;
    bool mayDiffer(const Frame& frame, int line) const;
    // The rows that may differ from the model, or every row.
    void paintChanges(const Frame& frame, std::string& out);
    void paintAll(const Frame& frame, std::string& out);
    bool cellsShowingAtLeast(const Frame& frame, std::size_t count) const;
    void clearShown(int regionBottom);
    void paintLine(int line, const std::uint8_t* model, std::string& out);
    void paintRange(int line, const std::uint8_t* model, int first, int last, std::string& out);
    // Moves the terminal's cursor: the shortest route, appended to out.
    void moveTo(int line, int column, std::string& out);
    // The shortest bytes that take the terminal's cursor from where it is to
    // line, column; none when it stands there.
    std::string route(int line, int column) const;
    std::string horizontal(int line, int from, int to) const;
    bool lineFeedsStayPut(int from, int to) const;
    void setRegion(int bottom, std::string& out);
    // The terminal's row and column of the screen cursor.
    Position cursorInView(const Frame& frame) const;
    // True when the cursor's shape had to be sent.
    bool placeCursor(const Frame& frame, std::string& out);
    std::string_view shapeSequence(CursorShape shape) const;
    // One update's bytes, in the steps below.
    std::string compose(const Frame& frame);
    void followFrame(const Frame& frame);
    std::string paintCells(const Frame& frame);
    std::string repaintAll(const Frame& frame);
    std::string paintDifference(const Frame& frame);
    std::string paintCleared(const Frame& frame);
    void forgetQueuedScrolls();
    std::string assembleUpdate(const Frame& frame, const std::string& body, const std::string& cursor, bool reshaped);
    void handOverRestore(const Frame& frame);
    // A row and column of the view, both from 1.
    std::uint8_t& shownCell(int line, int column) { return shown_.cells[shownIndex(line, column)]; }
    std::uint8_t shownCell(int line, int column) const { return shown_.cells[shownIndex(line, column)]; }
    std::size_t shownIndex(int line, int column) const
    {
        return static_cast<std::size_t>(line - 1) * static_cast<std::size_t>(width_) +
               static_cast<std::size_t>(column - 1);
    }

    ByteSink& terminal_;
    int modelWidth_, modelHeight_;  // the frame's geometry
    int terminalColumns_ = 0;       // the terminal's size; 0: as large as the model
    int terminalRows_ = 0;
    // The view: the model's columns 1..width_ of lines top_+1..top_+height_,
    // shown on the terminal's rows 1..height_. All painting, scrolling and
    // cursor moves below are in the view's rows and columns.
    int width_, height_;
    int top_ = 0;
    std::string glyphs_[256];  // the bytes that show each code
    std::string scrolls_;      // the terminal's scrolls, queued for the next update
    int scrollCount_ = 0;      // scrolls queued since the last update
    int bells_ = 0;
    Shown shown_;
    // Per row of the view, nonzero where the terminal's own scrolls have left
    // a row that may differ from the model whether or not its line changed:
    // the blank row a scroll brings in at the region's bottom, and a region
    // of one row, which cannot scroll.
    std::basic_string<std::uint8_t> doubtful_;
    bool repaint_ = true;             // the terminal's picture is unknown: clear and paint all
    int regionAtLastUpdate_ = 0;      // the scroll region before the queued scrolls
    bool shownCursorVisible_ = true;  // as found: a terminal's cursor is normally visible
    Position restoreCursor_;          // where restore_ puts the cursor back
    control::Bytes<maxTerminalRestore> restore_;
    RestoreKeeper* keeper_ = nullptr;
    const ShapeControl shapes_;
    control::Sequence ownShape_;  // CSI n SP q with the terminal's own style; empty: its default
    bool shapeSent_ = false;
    std::optional<CursorShape> shownShape_ = CursorShape::terminalDefault;  // empty: unknown
};

}  // namespace kelvaro
