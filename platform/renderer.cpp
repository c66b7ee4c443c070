#include "platform/renderer.h"

#include <algorithm>
#include <cstring>

#include "platform/code_page.h"

namespace kelvaro {

namespace {

constexpr std::uint8_t blank = ' ';

// The sequences used, all of them ECMA-48 / VT100 that every current
// terminal knows.
constexpr std::string_view hideCursor = "\x1b[?25l";
constexpr std::string_view showCursor = "\x1b[?25h";
constexpr std::string_view resetRegion = "\x1b[r";  // scroll region: the whole terminal; cursor home
constexpr std::string_view defaultRendition = "\x1b[m";  // default colours, no attributes
constexpr std::string_view clearAll = "\x1b[H\x1b[2J";
constexpr std::string_view index = "\x1b" "D";      // down one line, scrolling at the region's bottom
constexpr std::string_view carriageReturn = "\r";

// Control sequence with a count that defaults to 1: ESC [ n final.
std::string counted(int n, char final)
{
    std::string s = "\x1b[";
    if (n != 1) s += std::to_string(n);
    s += final;
    return s;
}

std::string cursorPosition(int line, int column)
{
    std::string s = "\x1b[";
    if (line != 1 || column != 1) s += std::to_string(line);
    if (column != 1) {
        s += ';';
        s += std::to_string(column);
    }
    s += 'H';
    return s;
}

std::string_view shapeSequence(CursorShape shape)
{
    switch (shape) {
    case CursorShape::underline: return "\x1b[3 q";       // blinking underline, like the PC's
    case CursorShape::lowerHalfBlock: return "\x1b[1 q";  // blinking block: nearest to half a cell
    case CursorShape::terminalDefault: break;
    }
    return "\x1b[0 q";
}

}  // namespace

Renderer::Renderer(ByteSink& terminal, int width, int height, bool utf8)
    : terminal_(terminal), width_(width), height_(height), utf8_(utf8)
{
    for (int code = 0; code < 256; ++code) {
        const char32_t glyph = cp437Glyph(static_cast<std::uint8_t>(code));
        if (utf8_) {
            char bytes[4];
            glyphs_[code].assign(bytes, encodeUtf8(glyph, bytes));
        } else {
            // Without UTF-8 only ASCII can be shown; a control code's byte
            // must never reach the terminal, where it would act.
            glyphs_[code] = glyph >= 32 && glyph <= 126 ? static_cast<char>(glyph) : '?';
        }
    }
    resize(width, height);
}

void Renderer::resize(int width, int height)
{
    width_ = width;
    height_ = height;
    shown_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), blank);
    repaint_ = true;
}

void Renderer::invalidate()
{
    // Someone else may have drawn on the terminal: its cursor is as unknown
    // as its cells.
    shownCursorVisible_ = true;
    shownShape_.reset();
    repaint_ = true;
    scrolls_.clear();
    scrollCount_ = 0;
}

void Renderer::bell() { ++bells_; }

void Renderer::setRegion(int bottom, std::string& out)
{
    // Always set with both margins: a terminal larger than the model must
    // scroll the model's lines only, not its own whole screen.
    if (bottom == regionBottom_) return;
    out += "\x1b[1;";
    out += std::to_string(bottom);
    out += 'r';
    regionBottom_ = bottom;
    at_ = {1, 1, true};  // setting the region homes the cursor
}

void Renderer::noteScroll(int regionBottom)
{
    if (repaint_) return;  // the repaint shows the scrolled model anyway
    if (++scrollCount_ > height_) {
        // More than a screenful: painting it afresh is cheaper and surer.
        repaint_ = true;
        scrolls_.clear();
        scrollCount_ = 0;
        return;
    }
    regionBottom = std::clamp(regionBottom, 1, height_);
    // A region of one line cannot be set on a terminal; that line is
    // simply painted again by the next update.
    if (regionBottom < 2) return;

    setRegion(regionBottom, scrolls_);
    // Any column on the region's bottom line will do: the one that is
    // cheapest to reach.
    std::string here, first;
    const Position from = at_;
    if (at_.known) moveTo(regionBottom, at_.column, here);
    const Position viaHere = at_;
    at_ = from;
    moveTo(regionBottom, 1, first);
    if (from.known && here.size() < first.size()) {
        scrolls_ += here;
        at_ = viaHere;
    } else {
        scrolls_ += first;
    }
    scrolls_ += index;

    const std::size_t rowBytes = static_cast<std::size_t>(width_);
    std::memmove(shown_.data(), shown_.data() + rowBytes, rowBytes * static_cast<std::size_t>(regionBottom - 1));
    std::fill_n(shown_.begin() + static_cast<std::ptrdiff_t>(rowBytes * static_cast<std::size_t>(regionBottom - 1)),
                width_, blank);
}

void Renderer::moveTo(int line, int column, std::string& out)
{
    if (at_.known && at_.line == line && at_.column == column) return;
    std::string best = cursorPosition(line, column);
    if (at_.known) {
        // Relative moves stop at the scroll region's margins: never across
        // the bottom line's border while the region is set.
        const bool sameZone = line == at_.line || regionBottom_ == 0 ||
                              ((line <= regionBottom_) == (at_.line <= regionBottom_));
        if (sameZone) {
            std::string relative;
            if (line < at_.line) relative += counted(at_.line - line, 'A');
            if (line > at_.line) relative += counted(line - at_.line, 'B');
            if (column != at_.column) {
                std::string direct = column > at_.column ? counted(column - at_.column, 'C')
                                                         : counted(at_.column - column, 'D');
                std::string fromStart(carriageReturn);
                if (column > 1) fromStart += counted(column - 1, 'C');
                relative += direct.size() <= fromStart.size() ? direct : fromStart;
            }
            if (relative.size() < best.size()) best = relative;
        }
    }
    out += best;
    at_ = {line, column, true};
}

void Renderer::paintChanges(const Frame& frame, std::string& out)
{
    for (int line = 1; line <= height_; ++line) {
        const std::uint8_t* model = frame.cells + static_cast<std::size_t>(line - 1) * static_cast<std::size_t>(width_);
        auto changed = [&](int column) { return model[column - 1] != shownCell(line, column); };
        int column = 1;
        while (column <= width_) {
            if (!changed(column)) {
                ++column;
                continue;
            }
            moveTo(line, column, out);
            // Write on while the cells change; across a short run of unchanged
            // cells, writing them again is cheaper than moving over them.
            for (;;) {
                const std::uint8_t code = model[column - 1];
                out += glyphs_[code];
                shownCell(line, column) = code;
                if (column == width_)
                    at_.known = false;  // the pending wrap: the next write repositions
                else
                    ++at_.column;
                ++column;
                if (column > width_) break;
                if (changed(column)) continue;
                int next = column;
                while (next <= width_ && !changed(next)) ++next;
                if (next > width_) break;
                std::size_t rewrite = 0;
                for (int c = column; c < next; ++c) rewrite += glyphs_[model[c - 1]].size();
                if (rewrite > counted(next - column, 'C').size()) break;
                while (column < next) {
                    out += glyphs_[model[column - 1]];
                    ++at_.column;
                    ++column;
                }
            }
        }
    }
}

void Renderer::placeCursor(const Frame& frame, std::string& out)
{
    moveTo(std::clamp(frame.cursorLine, 1, height_), std::clamp(frame.cursorColumn, 1, width_), out);
    const CursorShape shape = frame.cursorShape;
    const bool needed = shape == CursorShape::terminalDefault ? shapeSent_ && shownShape_ != shape
                                                              : !shapeSent_ || shownShape_ != shape;
    if (needed) {
        out += shapeSequence(shape);
        shapeSent_ = true;
        shownShape_ = shape;
    }
}

std::string Renderer::compose(const Frame& frame)
{
    if (frame.width != width_ || frame.height != height_) resize(frame.width, frame.height);
    std::string body;
    if (repaint_) {
        // A terminal in an unknown state: its defaults, cleared, then the
        // model painted; the diff against blanks writes only what shows.
        body += resetRegion;
        body += defaultRendition;
        body += clearAll;
        regionBottom_ = 0;
        at_ = {1, 1, true};
        std::fill(shown_.begin(), shown_.end(), blank);
        repaint_ = false;
    } else {
        body += scrolls_;
    }
    scrolls_.clear();
    scrollCount_ = 0;
    paintChanges(frame, body);

    std::string cursor;
    if (frame.cursorVisible) placeCursor(frame, cursor);

    std::string out;
    // The display cursor is hidden while the program writes.
    if (shownCursorVisible_ && (!body.empty() || !cursor.empty() || !frame.cursorVisible)) {
        out += hideCursor;
        shownCursorVisible_ = false;
    }
    out += body;
    out += cursor;
    if (frame.cursorVisible && !shownCursorVisible_) {
        out += showCursor;
        shownCursorVisible_ = true;
    }
    out.append(static_cast<std::size_t>(bells_), '\a');
    bells_ = 0;
    return out;
}

void Renderer::update(const Frame& frame)
{
    const std::string out = compose(frame);
    if (!out.empty()) terminal_.write(out);
}

void Renderer::release(const Frame& frame)
{
    Frame hidden = frame;
    hidden.cursorVisible = false;
    std::string out = compose(hidden);
    // The terminal as the shell expects it: the whole screen scrolls, the
    // cursor is visible where the program's output ended, in its own shape.
    out += resetRegion;
    regionBottom_ = 0;
    at_ = {1, 1, true};
    Frame shownAtEnd = frame;
    shownAtEnd.cursorShape = CursorShape::terminalDefault;
    placeCursor(shownAtEnd, out);
    out += showCursor;
    shownCursorVisible_ = true;
    terminal_.write(out);
}

}  // namespace kelvaro
