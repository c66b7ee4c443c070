#include "console/answer_view.h"

#include <cstdint>

#include "terminal/code_page.h"
#include "terminal/control_sequences.h"

namespace kelvaro {

ScreenAnswerView::ScreenAnswerView(Screen& screen, const AnswerLine& answer)
    : SteppingAnswerView(answer), screen_(screen), width_(screen.width()), line_(screen.line()),
      column_(screen.column())
{}

void ScreenAnswerView::toggleLegend() { screen_.setLegend(!screen_.legendOn()); }

void ScreenAnswerView::bell() { screen_.bell(); }

void ScreenAnswerView::bells(int count)
{
    for (int i = 0; i < count; ++i) screen_.bell();
}

void ScreenAnswerView::showWaiting(bool insert)
{
    // Just past the last column the cursor shows at column 1 of the next
    // line; on the last line of the text window that line is made first.
    if (column_ == width_ + 1) {
        if (line_ >= 1) {
            screen_.newLineStep();
            sync();
        } else {
            ++line_;
            column_ = 1;
            place();
        }
    }
    if (line_ < 1) screen_.setCursor(1, 1);  // the editing position has scrolled away
    screen_.showCursor(insert ? CursorShape::lowerHalfBlock : CursorShape::underline);
    screen_.flush();
}

void ScreenAnswerView::hideCursor() { screen_.hideCursor(); }
void ScreenAnswerView::flush() { screen_.flush(); }

// The output that follows continues below the answer's last line, also
// when the editing position stood on an earlier one, so that the whole
// answer stays on the screen.
void ScreenAnswerView::finish()
{
    moveTo(answer_.length);
    // The end of the answer is where writeChar leaves the cursor after
    // its last character: just past the last column when the answer
    // ends there, so that endLine makes one line break, not two. The
    // editing position may have come to column 1 of the next line
    // instead (the cursor shown there, a character typed there and
    // deleted again): the same place, counted from the line above.
    if (at() > 0 && column_ == 1) {
        --line_;
        column_ = width_ + 1;
        place();
    }
    if (line_ < 1) screen_.setCursor(1, 1);
    screen_.hideCursor();
}

// From column 1 to the last column of the line above.
void ScreenAnswerView::stepBack()
{
    if (column_ > 1) {
        --column_;
    } else {
        --line_;
        column_ = width_;
    }
    place();
}

void ScreenAnswerView::stepOver(char)
{
    if (column_ == width_ + 1) {
        ++line_;
        column_ = 1;
    }
    ++column_;
    place();
}

void ScreenAnswerView::draw(char c)
{
    auto code = static_cast<std::uint8_t>(c);
    if (line_ >= 1) {
        screen_.writeChar(code);
        sync();
        return;
    }
    // Above the text window: nothing is drawn, only the place moves on.
    if (column_ == width_ + 1) {
        ++line_;
        column_ = 1;
        if (line_ >= 1) {
            screen_.setCursor(line_, column_);
            screen_.writeChar(code);
            sync();
            return;
        }
    }
    ++column_;
}

void ScreenAnswerView::place()
{
    if (line_ >= 1) screen_.setCursor(line_, column_);
}

void ScreenAnswerView::sync()
{
    line_ = screen_.line();
    column_ = screen_.column();
}

// Never into the stream: only to the terminal the keys come from.
void StreamAnswerView::bell() { add(control::bell); }

void StreamAnswerView::bells(int count)
{
    if (terminal_ == nullptr) return;
    for (int i = 0; i < count; ++i) add('\a');
}

// The stream is brought up to date only before a wait for a key: with
// the answers redirected too, that is when a read would block, so a
// batch run writes large blocks, not one write per answer.
void StreamAnswerView::showWaiting(bool)
{
    flush();
    stream_.flush();
}

void StreamAnswerView::hideCursor() {}

void StreamAnswerView::flush()
{
    if (terminal_ != nullptr && used_ > 0) terminal_->write(std::string_view(echo_, used_));
    used_ = 0;
}

// The accepted answer goes to the stream as writeChar would write it; its
// echo, where there is one, first ends where the stream's copy will not
// follow it.
void StreamAnswerView::finish()
{
    if (!showsNothing()) {
        if (terminalIsStream_) {
            // Back to the start: the stream writes the answer again over its echo.
            moveTo(0);
        } else {
            moveTo(answer_.length);
            add('\r');
            add('\n');
        }
        flush();
    }
    stream_.writeText(answer_.text());
}

void StreamAnswerView::stepBack() { add(control::backspace); }
void StreamAnswerView::stepOver(char c) { draw(c); }
// Only called with a terminal to echo on (showsNothing).
void StreamAnswerView::draw(char c) { echo(static_cast<std::uint8_t>(c)); }

void StreamAnswerView::echo(std::uint8_t code)
{
    char bytes[4];
    const std::size_t size = glyphBytes(code, utf8_, bytes);
    for (std::size_t i = 0; i < size; ++i) add(bytes[i]);
}

void StreamAnswerView::add(char c)
{
    if (terminal_ == nullptr) return;
    if (used_ == sizeof echo_) flush();
    echo_[used_++] = c;
}

}  // namespace kelvaro
