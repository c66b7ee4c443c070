#include "terminal/renderer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "terminal/code_page.h"
#include "terminal/control_sequences.h"

namespace kelvaro {

namespace {

constexpr std::uint8_t blank = ' ';

}  // namespace

Renderer::Renderer(ByteSink& terminal, int width, int height, bool utf8, ShapeControl shapes)
    : terminal_(terminal), modelWidth_(width), modelHeight_(height), width_(width), height_(height), shapes_(shapes)
{
    for (int code = 0; code < 256; ++code) {
        char bytes[4];
        glyphs_[code].assign(bytes, glyphBytes(static_cast<std::uint8_t>(code), utf8, bytes));
    }
    resize(width, height);
}

std::string_view Renderer::shapeSequence(CursorShape shape) const
{
    if (shapes_ == ShapeControl::linuxConsole) {
        switch (shape) {
        case CursorShape::underline: return control::linuxUnderlineCursor;
        case CursorShape::lowerHalfBlock: return control::linuxLowerHalfBlockCursor;
        case CursorShape::terminalDefault: break;
        }
        return control::linuxDefaultCursor;
    }
    switch (shape) {
    case CursorShape::underline: return control::blinkingUnderlineCursor;   // like the PC's
    case CursorShape::lowerHalfBlock: return control::blinkingBlockCursor;  // nearest to half a cell
    case CursorShape::terminalDefault: break;
    }
    return ownShape_.size() > 0 ? ownShape_.view() : control::terminalDefaultCursor;
}

void Renderer::setTerminalCursorStyle(int style) { ownShape_ = control::cursorStyle(style); }

void Renderer::resize(int width, int height)
{
    modelWidth_ = width;
    modelHeight_ = height;
    width_ = height_ = 0;
    fitView();
}

void Renderer::setTerminalSize(int columns, int rows)
{
    if (columns <= 0 || rows <= 0) return;
    terminalColumns_ = columns;
    terminalRows_ = rows;
    fitView();
}

// The view is the part of the model that fits on the terminal; a terminal
// larger than the model shows the model in its top-left corner.
void Renderer::fitView()
{
    const int columns = terminalColumns_ > 0 ? std::min(modelWidth_, terminalColumns_) : modelWidth_;
    const int rows = terminalRows_ > 0 ? std::min(modelHeight_, terminalRows_) : modelHeight_;
    if (columns == width_ && rows == height_) return;
    width_ = columns;
    height_ = rows;
    shown_.cells.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), blank);
    doubtful_.assign(static_cast<std::size_t>(height_), 0);
    repaint_ = true;
}

// The top lines, or the band of lines that ends at the cursor's line: the
// line being written and answered on is always in sight.
int Renderer::viewTop(const Frame& frame) const
{
    return std::max(0, std::clamp(frame.cursorLine, 1, modelHeight_) - height_);
}

void Renderer::invalidate()
{
    // Someone else may have drawn on the terminal: its cursor is as unknown
    // as its cells.
    shownCursorVisible_ = true;
    shownShape_.reset();
    repaint_ = true;
    forgetQueuedScrolls();
}

void Renderer::bell() { ++bells_; }

void Renderer::setRegion(int bottom, std::string& out)
{
    // Always set with both margins: a terminal larger than the model must
    // scroll the model's lines only, not its own whole screen.
    if (bottom == shown_.regionBottom) return;
    out += control::scrollRegion(bottom);
    shown_.regionBottom = bottom;
    shown_.at = {1, 1, true};  // setting the region homes the cursor
}

void Renderer::noteScroll(int regionBottom)
{
    if (repaint_) return;  // the repaint shows the scrolled model anyway
    // The view's rows among lines 1..regionBottom scroll on the terminal
    // too; a line that comes up from below the view is painted afresh.
    const int bottom = std::min(std::clamp(regionBottom, 1, modelHeight_) - top_, height_);
    if (bottom < 1) return;  // only lines above the view moved
    scrollTerminal(bottom);
}

// Rows 1..bottom of the terminal up by one, the row at the bottom blank.
void Renderer::scrollTerminal(int bottom)
{
    if (++scrollCount_ > height_) {
        // More than a screenful: painting it afresh is cheaper and surer.
        repaint_ = true;
        forgetQueuedScrolls();
        return;
    }
    // A region of one line cannot be set on a terminal; that line is
    // simply painted again by the next update.
    if (bottom < 2) {
        doubtful_[0] = 1;
        return;
    }

    setRegion(bottom, scrolls_);
    // Any column on the region's bottom line will do: the one that is
    // cheapest to reach.
    const std::string here = shown_.at.known ? route(bottom, shown_.at.column) : std::string();
    const std::string first = route(bottom, 1);
    const bool stayInColumn = shown_.at.known && here.size() < first.size();
    scrolls_ += stayInColumn ? here : first;
    shown_.at = {bottom, stayInColumn ? shown_.at.column : 1, true};
    scrolls_ += control::index;

    const std::size_t rowBytes = static_cast<std::size_t>(width_);
    std::uint8_t* cells = shown_.cells.data();
    std::memmove(cells, cells + rowBytes, rowBytes * static_cast<std::size_t>(bottom - 1));
    std::fill_n(cells + rowBytes * static_cast<std::size_t>(bottom - 1), width_, blank);
    // The doubts move with their rows; the blank row that comes in at the
    // bottom shows the model's line only if that line is blank too.
    std::memmove(doubtful_.data(), doubtful_.data() + 1, static_cast<std::size_t>(bottom - 1));
    doubtful_[static_cast<std::size_t>(bottom - 1)] = 1;
}

// Along a line to the right, writing the glyphs the terminal already shows
// there is often shorter than a cursor move (a two-blank indent, one word).
std::string Renderer::horizontal(int line, int from, int to) const
{
    if (to == from) return {};
    std::string best(to > from ? control::cursorForward(to - from) : control::cursorBackward(from - to));
    if (to > from) {
        std::string rewrite;
        for (int column = from; column < to && rewrite.size() < best.size(); ++column)
            rewrite += glyphs_[shownCell(line, column)];
        if (rewrite.size() < best.size()) best = std::move(rewrite);
    }
    return best;
}

// A line feed moves down one line unless it stands on the scroll region's
// bottom line (where it scrolls) or on the view's last line.
bool Renderer::lineFeedsStayPut(int from, int to) const
{
    for (int line = from; line < to; ++line)
        if (line == shown_.regionBottom || line >= height_) return false;
    return true;
}

void Renderer::moveTo(int line, int column, std::string& out)
{
    out += route(line, column);
    shown_.at = {line, column, true};
}

std::string Renderer::route(int line, int column) const
{
    const Position& at = shown_.at;
    if (at.known && at.line == line && at.column == column) return {};
    std::string best(control::cursorPosition(line, column));
    auto consider = [&best](std::string candidate) {
        if (candidate.size() < best.size()) best = std::move(candidate);
    };
    if (at.known) {
        // Relative moves stop at the scroll region's margins: never across
        // its bottom margin.
        const bool sameZone = line == at.line || shown_.regionBottom == 0 ||
                              ((line <= shown_.regionBottom) == (at.line <= shown_.regionBottom));
        if (sameZone) {
            std::string vertical;
            if (line < at.line) vertical = control::cursorUp(at.line - line);
            if (line > at.line) vertical = control::cursorDown(line - at.line);
            consider(vertical + horizontal(line, at.column, column));
            consider(std::string(control::carriageReturn) + vertical + horizontal(line, 1, column));
        }
        // CR LF reaches the next line's start whether or not the terminal
        // turns LF into CR LF itself.
        if (line > at.line && line - at.line <= 4 && lineFeedsStayPut(at.line, line)) {
            std::string feeds;
            for (int n = at.line; n < line; ++n) feeds += control::newLine;
            consider(feeds + horizontal(line, 1, column));
        }
    }
    return best;
}

void Renderer::paintRange(int line, const std::uint8_t* model, int first, int last, std::string& out)
{
    std::uint8_t* shown = &shownCell(line, 1);
    for (int column = first; column <= last; ++column) {
        const std::uint8_t code = model[column - 1];
        if (code == shown[column - 1]) continue;
        // Over a short run of unchanged cells the move writes them again.
        moveTo(line, column, out);
        out += glyphs_[code];
        shown[column - 1] = code;
        if (column == width_)
            shown_.at.known = false;  // the pending wrap: the next write repositions
        else
            ++shown_.at.column;
    }
}

// The terminal just cleared: blanks everywhere, the cursor at home.
void Renderer::clearShown(int regionBottom)
{
    std::fill(shown_.cells.begin(), shown_.cells.end(), blank);
    shown_.at = {1, 1, true};
    shown_.regionBottom = regionBottom;
}

void Renderer::paintLine(int line, const std::uint8_t* model, std::string& out)
{
    int last = width_;  // the model's last non-blank cell on this line
    while (last >= 1 && model[last - 1] == blank) --last;
    int firstStale = last + 1;  // the first cell beyond it that still shows something
    while (firstStale <= width_ && shownCell(line, firstStale) == blank) ++firstStale;
    if (firstStale > width_) {
        paintRange(line, model, 1, width_, out);
        return;
    }
    paintRange(line, model, 1, last, out);
    // Old text beyond the new end of the line: blanks over it, or one erase
    // to the line's end, whichever is shorter. Both leave the line as the
    // model has it; only the cursor's place differs.
    const Position at = shown_.at;
    const bool alreadyThere = at.known && at.line == line && at.column > last && at.column <= firstStale;
    const Position erasedAt = alreadyThere ? at : Position{line, firstStale, true};
    std::string erased = alreadyThere ? std::string() : route(line, firstStale);
    erased += control::eraseToLineEnd;
    std::string overwritten;
    paintRange(line, model, last + 1, width_, overwritten);
    if (overwritten.size() <= erased.size()) {
        out += overwritten;
    } else {
        out += erased;
        shown_.at = erasedAt;
    }
}

const std::uint8_t* Renderer::viewLine(const Frame& frame, int line) const
{
    return frame.cells + static_cast<std::size_t>(top_ + line - 1) * static_cast<std::size_t>(modelWidth_);
}

// A row whose line the model has not marked and that no scroll of the
// terminal put in doubt shows its line as the last update left it.
bool Renderer::mayDiffer(const Frame& frame, int line) const
{
    return frame.changedLines == nullptr || frame.changedLines[top_ + line - 1] != 0 ||
           doubtful_[static_cast<std::size_t>(line - 1)] != 0;
}

void Renderer::paintChanges(const Frame& frame, std::string& out)
{
    for (int line = 1; line <= height_; ++line)
        if (mayDiffer(frame, line)) paintLine(line, viewLine(frame, line), out);
}

void Renderer::paintAll(const Frame& frame, std::string& out)
{
    for (int line = 1; line <= height_; ++line) paintLine(line, viewLine(frame, line), out);
}

// Counted only as far as needed: most screens answer at their first lines.
bool Renderer::cellsShowingAtLeast(const Frame& frame, std::size_t count) const
{
    std::size_t showing = 0;
    for (int line = 1; line <= height_ && showing < count; ++line) {
        const std::uint8_t* model = viewLine(frame, line);
        showing += static_cast<std::size_t>(
            std::count_if(model, model + width_, [](std::uint8_t code) { return code != blank; }));
    }
    return showing >= count;
}

Renderer::Position Renderer::cursorInView(const Frame& frame) const
{
    return {std::clamp(frame.cursorLine - top_, 1, height_), std::clamp(frame.cursorColumn, 1, width_), true};
}

bool Renderer::placeCursor(const Frame& frame, std::string& out)
{
    const Position cursor = cursorInView(frame);
    moveTo(cursor.line, cursor.column, out);
    const CursorShape shape = frame.cursorShape;
    // The default shape is sent only to undo one the program sent.
    const bool needed = shownShape_ != shape && (shapeSent_ || shape != CursorShape::terminalDefault);
    if (needed) {
        out += shapeSequence(shape);
        shapeSent_ = true;
        shownShape_ = shape;
    }
    return needed;
}

// The model's geometry as the frame has it, and the band of its lines that
// the view shows: the band following the cursor down scrolls the terminal's
// rows up after the queued scrolls; any other move of the view repaints.
void Renderer::followFrame(const Frame& frame)
{
    if (frame.width != modelWidth_ || frame.height != modelHeight_) resize(frame.width, frame.height);
    const int top = viewTop(frame);
    if (top == top_) return;
    if (top > top_ && top - top_ < height_)
        for (int n = top - top_; n > 0 && !repaint_; --n) scrollTerminal(height_);
    else
        repaint_ = true;
    top_ = top;
}

// What the cells need: all of them painted afresh, or the difference. The
// queued scrolls are in it, or made needless by it.
std::string Renderer::paintCells(const Frame& frame)
{
    std::string body = repaint_ ? repaintAll(frame) : paintDifference(frame);
    std::fill(doubtful_.begin(), doubtful_.end(), 0);
    forgetQueuedScrolls();
    regionAtLastUpdate_ = shown_.regionBottom;
    return body;
}

// A terminal in an unknown state: its defaults, cleared, then the model
// painted; the diff against blanks writes only what shows.
std::string Renderer::repaintAll(const Frame& frame)
{
    std::string body;
    body += control::wholeScreenRegion;
    body += control::defaultRendition;
    body += control::clearAll;
    clearShown(0);
    repaint_ = false;
    paintAll(frame, body);
    return body;
}

// The queued scrolls and the changed cells; or, for a screen mostly changed
// (cleared, then new text), the terminal cleared and what shows painted
// afresh, when that is shorter.
std::string Renderer::paintDifference(const Frame& frame)
{
    std::string body = scrolls_;
    paintChanges(frame, body);
    // Each cell that shows something costs a byte at least, so only a diff
    // longer than that can lose.
    if (body.size() <= control::clearAll.size() || cellsShowingAtLeast(frame, body.size() - control::clearAll.size()))
        return body;
    Shown diff = shown_;
    std::string cleared = paintCleared(frame);
    if (cleared.size() < body.size()) return cleared;
    shown_ = std::move(diff);
    return body;
}

// The terminal cleared, the queued scrolls not sent, and what shows painted.
std::string Renderer::paintCleared(const Frame& frame)
{
    clearShown(regionAtLastUpdate_);
    std::string cleared(control::clearAll);
    paintAll(frame, cleared);
    return cleared;
}

void Renderer::forgetQueuedScrolls()
{
    scrolls_.clear();
    scrollCount_ = 0;
}

// The update as sent: the cells' bytes and the cursor's move, the display
// cursor hidden while the program writes and shown after, then the bells.
// Glyphs alone, written where the shown cursor stands and leaving it where
// the frame wants it, are the exception: the cursor only moves along the
// line as they are written, which is what hiding and showing it again would
// look like too (a typed character costs its own byte, not thirteen). So is
// a move alone, in the same shape: hidden and shown again around it, the
// cursor would only jump as it does without (Left costs 3 bytes, not 15).
std::string Renderer::assembleUpdate(const Frame& frame, const std::string& body, const std::string& cursor,
                                     bool reshaped)
{
    std::string out;
    const bool glyphsAtTheCursor =
        frame.cursorVisible && cursor.empty() &&
        std::none_of(body.begin(), body.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
    const bool onlyAMove = frame.cursorVisible && body.empty() && !reshaped;
    if (shownCursorVisible_ && !glyphsAtTheCursor && !onlyAMove &&
        (!body.empty() || !cursor.empty() || !frame.cursorVisible)) {
        out += control::hideCursor;
        shownCursorVisible_ = false;
    }
    out += body;
    out += cursor;
    if (frame.cursorVisible && !shownCursorVisible_) {
        out += control::showCursor;
        shownCursorVisible_ = true;
    }
    out.append(static_cast<std::size_t>(bells_), control::bell);
    bells_ = 0;
    return out;
}

std::string Renderer::compose(const Frame& frame)
{
    followFrame(frame);
    const std::string body = paintCells(frame);
    std::string cursor;
    const bool reshaped = frame.cursorVisible && placeCursor(frame, cursor);
    return assembleUpdate(frame, body, cursor, reshaped);
}

// What the terminal must get back if a signal stops or ends the program
// now: the whole screen to scroll, the cursor shown where this frame puts it,
// in the terminal's own shape.
void Renderer::handOverRestore(const Frame& frame)
{
    const Position cursor = cursorInView(frame);
    if (cursor.line == restoreCursor_.line && cursor.column == restoreCursor_.column) return;
    restore_ = {};
    restore_ += control::wholeScreenRegion;
    restore_ += control::cursorPosition(cursor.line, cursor.column);
    restore_ += shapeSequence(CursorShape::terminalDefault);
    restore_ += control::showCursor;
    if (keeper_ != nullptr) keeper_->keep(restore_.view());
    restoreCursor_ = cursor;
}

void Renderer::update(const Frame& frame)
{
    const std::string out = compose(frame);
    // A stop or an end from outside leaves the terminal's cursor where this
    // update puts it, also when it comes while the update is being written.
    handOverRestore(frame);
    if (!out.empty()) terminal_.write(out);
}

void Renderer::release(const Frame& frame)
{
    Frame hidden = frame;
    hidden.cursorVisible = false;
    std::string out = compose(hidden);
    // The terminal as the shell expects it: the whole screen scrolls, the
    // cursor is visible where the program's output ended, in its own shape.
    out += control::wholeScreenRegion;
    shown_.regionBottom = regionAtLastUpdate_ = 0;
    shown_.at = {1, 1, true};
    Frame shownAtEnd = frame;
    shownAtEnd.cursorShape = CursorShape::terminalDefault;
    placeCursor(shownAtEnd, out);
    out += control::showCursor;
    shownCursorVisible_ = true;
    terminal_.write(out);
}

}  // namespace kelvaro
