#include "console/screen.h"

#include <algorithm>
#include <cstring>

namespace kelvaro {

namespace {

constexpr int layoutLines = 25;
constexpr int shortLayoutLines = 24;
constexpr std::uint8_t blank = ' ';
constexpr std::uint8_t lineFeed = 10;
constexpr std::uint8_t bellCode = 7;
constexpr int legendCellWidth = 8;  // ten cells of 8 columns, F1 to F10

// The dialogue is laid out for 80 x 25, and the screen has that size on a
// terminal of any size: a smaller one shows the part of it that fits (the
// renderer's view), a larger one the whole screen in its top-left corner.
// The one exception is a terminal of exactly 24 rows at start, the size of
// many a terminal window, which gets a screen of 24 lines: a text window of
// 23 and the bottom line on its last row, so that nothing is out of sight.
// Only the start decides: a terminal resized later shows a view of the
// screen it started with, so one that started at 24 rows and is made 25
// keeps the 24-line screen, with a blank row below it.
int screenLines(int terminalRows) { return terminalRows == shortLayoutLines ? shortLayoutLines : layoutLines; }

}  // namespace

Screen::Screen() = default;
Screen::~Screen() = default;

bool Screen::canShow(const TerminalInfo& terminal)
{
    // Its size does not matter: however small, a terminal shows a view of
    // the screen, as it would after being made that small while running.
    return terminal.stdoutIsTerminal && terminal.canPositionCursor;
}

void Screen::initScreen(const TerminalInfo& terminal, ByteSink& standardOutput)
{
    width_ = layoutColumns;
    height_ = screenLines(terminal.rows);
    cells_.assign(static_cast<std::size_t>(width_) * height_, blank);
    changedLines_.assign(static_cast<std::size_t>(height_), 1);
    line_ = 1;
    column_ = 1;
    // The geometry stays; a terminal resized later shows a view of it.
    renderer_ = std::make_unique<Renderer>(standardOutput, width_, height_, terminal.utf8,
                                           terminal.linuxConsole ? ShapeControl::linuxConsole : ShapeControl::spaceQ);
    renderer_->setTerminalSize(terminal.columns, terminal.rows);
}

std::uint8_t Screen::cell(int line, int column) const
{
    return cells_[static_cast<std::size_t>(line - 1) * width_ + (column - 1)];
}

void Screen::clearScreen()
{
    used_ = true;
    drawBottomLine();
    std::fill(cells_.begin(), cells_.begin() + static_cast<std::ptrdiff_t>(width_) * (height_ - 1), blank);
    std::fill(changedLines_.begin(), changedLines_.end() - 1, 1);
    line_ = 1;
    column_ = 1;
    cursorVisible_ = false;
}

void Screen::drawBottomLine()
{
    std::uint8_t* bottom = row(height_);
    std::fill(bottom, bottom + width_, blank);
    if (!legendOn_) return;
    // No function key carries a text in this program: each cell shows only
    // the key's number.
    for (int key = 1; key <= 10; ++key) {
        const int start = (key - 1) * legendCellWidth;
        if (start >= width_) break;
        if (key < 10) {
            bottom[start] = static_cast<std::uint8_t>('0' + key);
        } else {
            bottom[start] = '1';
            if (start + 1 < width_) bottom[start + 1] = '0';
        }
    }
}

void Screen::setLegend(bool on)
{
    legendOn_ = on;
    drawBottomLine();
}

void Screen::printText(std::string_view text, Separator separator)
{
    placementCheck(text.size());
    writeText(text);
    if (separator == Separator::endOfLine) endLine();
}

void Screen::placementCheck(std::size_t length)
{
    if (itemStartsANewLine(column_, width_, length)) endLine();
}

void Screen::writeText(std::string_view text)
{
    for (char c : text) writeChar(static_cast<std::uint8_t>(c));
}

void Screen::writeChar(std::uint8_t code)
{
    if (code == carriageReturn) {
        newLineStep();
        return;
    }
    // Every other code, control codes included, is shown as its glyph.
    put(code);
}

void Screen::put(std::uint8_t code)
{
    if (column_ == width_ + 1) newLineStep();  // the wrap
    row(line_)[column_ - 1] = code;
    ++column_;
}

void Screen::newLineStep()
{
    column_ = 1;
    if (line_ == height_ - 1)
        scrollUp(height_ - 1);
    else
        ++line_;
}

void Screen::scrollUp(int regionBottom)
{
    std::uint8_t* top = cells_.data();
    const std::size_t rowBytes = static_cast<std::size_t>(width_);
    std::memmove(top, top + rowBytes, rowBytes * static_cast<std::size_t>(regionBottom - 1));
    // Each line's mark moves up with its cells: the terminal scrolls as well.
    std::memmove(changedLines_.data(), changedLines_.data() + 1, static_cast<std::size_t>(regionBottom - 1));
    std::uint8_t* last = row(regionBottom);
    std::fill(last, last + width_, blank);
    renderer_->noteScroll(regionBottom);
}

void Screen::setCursor(int line, int column)
{
    line_ = std::clamp(line, 1, height_ - 1);
    column_ = std::clamp(column, 1, width_ + 1);
}

void Screen::showCursor(CursorShape shape)
{
    cursorVisible_ = true;
    cursorShape_ = shape;
}

void Screen::hideCursor() { cursorVisible_ = false; }

void Screen::bell() { renderer_->bell(); }

Frame Screen::frame() const
{
    Frame f;
    f.width = width_;
    f.height = height_;
    f.cells = cells_.data();
    f.changedLines = changedLines_.data();
    // Column W + 1 is a full line not yet wrapped: the display cursor can
    // only stand on the line's last cell.
    f.cursorLine = line_;
    f.cursorColumn = std::min(column_, width_);
    // Hidden after the system's console output, the display cursor stands
    // where that output would write next: a stop or an end from outside
    // during the key pause shows it after the pause's text.
    if (plainLine_ != 0 && !cursorVisible_) {
        f.cursorLine = plainLine_;
        f.cursorColumn = std::min(plainColumn_, width_);
    }
    f.cursorVisible = cursorVisible_;
    f.cursorShape = cursorShape_;
    return f;
}

void Screen::update()
{
    renderer_->update(frame());
    std::fill(changedLines_.begin(), changedLines_.end(), 0);
}

void Screen::flush()
{
    if (used_) update();
}

void Screen::repaint(int terminalColumns, int terminalRows)
{
    renderer_->setTerminalSize(terminalColumns, terminalRows);
    renderer_->invalidate();
}

void Screen::writePlain(std::string_view bytes)
{
    used_ = true;
    cursorVisible_ = false;
    if (plainLine_ == 0) {
        // The system's console output begins where the screen cursor stands.
        plainLine_ = line_;
        plainColumn_ = column_;
    }
    for (char c : bytes) {
        const auto code = static_cast<std::uint8_t>(c);
        switch (code) {
        case carriageReturn: plainColumn_ = 1; break;
        case lineFeed:
            // A line feed on the bottom line scrolls the whole screen; the
            // screen cursor follows to the next line but never leaves the
            // text window.
            plainLineFeed();
            line_ = std::min(plainLine_, height_ - 1);
            column_ = 1;
            break;
        case bellCode: renderer_->bell(); break;
        default:
            // The console wraps at once after the last column, as the PC's
            // teletype output does; a line filled by the screen operations
            // wraps before its next character.
            if (plainColumn_ > width_) plainWrap();
            row(plainLine_)[plainColumn_ - 1] = code;
            if (++plainColumn_ > width_) plainWrap();
            break;
        }
    }
}

void Screen::plainLineFeed()
{
    if (plainLine_ == height_)
        scrollUp(height_);
    else
        ++plainLine_;
}

void Screen::plainWrap()
{
    plainColumn_ = 1;
    plainLineFeed();
}

void Screen::endPlainLine()
{
    writePlain("\r\n");
    // Only the release follows: the screen cursor goes where the console
    // output would go on, also onto the bottom line, so that the shell's
    // next words start below the last line written.
    line_ = plainLine_;
    column_ = 1;
}

void Screen::releaseScreen()
{
    if (!used_ || released_) return;
    released_ = true;
    legendOn_ = false;
    drawBottomLine();
    cursorVisible_ = true;
    cursorShape_ = CursorShape::terminalDefault;
    update();
    renderer_->release(frame());
}

}  // namespace kelvaro
