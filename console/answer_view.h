#pragma once
// How the answer is shown while it is edited: drawn into the screen model
// where writeChar would put it, or, in stream output, echoed on the terminal
// the keys come from and written to the stream once accepted.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "console/answer_line.h"
#include "console/console.h"

namespace kelvaro {

// Where the answer is shown while it is edited, as line entry drives it.
class AnswerView {
public:
    virtual ~AnswerView() = default;
    AnswerView(const AnswerView&) = delete;
    AnswerView& operator=(const AnswerView&) = delete;

    // Moves to the place of index `to`.
    virtual void moveTo(int to) = 0;
    // The answer changed from index `from` on and was oldLength long: draw
    // it from there to its end, blank the places no longer used, stand at
    // `cursor`.
    virtual void redraw(int from, int oldLength, int cursor) = 0;
    // The function-key legend on the bottom line; the flag belongs to the
    // whole run. The text window, the answer and the screen cursor stay.
    virtual void toggleLegend() = 0;

    virtual void bell() = 0;
    // The bell for each of count refused characters, rung at once.
    virtual void bells(int count) = 0;
    // Waiting for a key: the cursor is shown at the editing position.
    virtual void showWaiting(bool insert) = 0;
    virtual void hideCursor() = 0;
    virtual void flush() = 0;
    // Entry has ended (Enter, a break, the end of input): the screen cursor
    // goes to the end of the answer, wherever the editing position stood.
    virtual void finish() = 0;

protected:
    explicit AnswerView(const AnswerLine& answer) : answer_(answer) {}

    const AnswerLine& answer_;
};

// The view stands at one index of the answer line and moves from there one
// position at a time. Moving and redrawing are the same for every view;
// what differs is how one position is stepped over and one character drawn,
// which View supplies: stepBack(), stepOver(c) over the character c drawn
// there already, and draw(c), after which the place is past c. When
// showsNothing() holds, nothing is drawn and the steps are left out.
template <class View>
class SteppingAnswerView : public AnswerView {
public:
    void moveTo(int to) final
    {
        if (view().showsNothing()) {
            at_ = to;
            return;
        }
        const char* line = answer_.chars.data();
        while (at_ > to) {
            view().stepBack();
            --at_;
        }
        while (at_ < to) {
            view().stepOver(line[at_]);
            ++at_;
        }
    }

    void redraw(int from, int oldLength, int cursor) final
    {
        if (view().showsNothing()) {
            at_ = cursor;
            return;
        }
        const char* line = answer_.chars.data();
        moveTo(from);
        for (int i = from; i < answer_.length; ++i) view().draw(line[i]);
        for (int i = answer_.length; i < oldLength; ++i) view().draw(' ');
        at_ = std::max(from, std::max(answer_.length, oldLength));
        moveTo(cursor);
    }

protected:
    using AnswerView::AnswerView;
    // The index the view stands at.
    int at() const { return at_; }

private:
    View& view() { return static_cast<View&>(*this); }

    int at_ = 0;
};

// Screen output: the answer is drawn into the screen model with writeChar,
// so it stands exactly where writeChar puts the same characters, wraps after
// the last column and scrolls the text window. The view keeps the screen
// cursor's place itself: when an answer is longer than a small text window,
// its start scrolls above line 1, and positions there are counted on lines 0,
// -1, ... that are not drawn.
class ScreenAnswerView final : public SteppingAnswerView<ScreenAnswerView> {
public:
    ScreenAnswerView(Screen& screen, const AnswerLine& answer);

    void toggleLegend() override;
    void bell() override;
    void bells(int count) override;
    void showWaiting(bool insert) override;
    void hideCursor() override;
    void flush() override;
    void finish() override;

private:
    friend SteppingAnswerView;
    static constexpr bool showsNothing() { return false; }
    void stepBack();
    void stepOver(char);
    void draw(char c);
    void place();
    void sync();

    Screen& screen_;
    const int width_;
    int line_;
    int column_;
};

// Stream output: the stream gets the accepted answer once, as writeChar
// writes it, so that it reads like the screen would. When the keys come from
// a terminal, the user still sees what is typed there: a plain echo that
// moves back with BS and forward by writing the characters again, blanks
// the places no longer used, and shows each code as the screen would, in
// the terminal's encoding (so no byte of an answer reaches the terminal as
// a control). An answer wider than the terminal's line is not followed back
// across the line break: BS stops at the terminal's first column.
class StreamAnswerView final : public SteppingAnswerView<StreamAnswerView> {
public:
    // For a console whose output is the stream. Made for every answer of a
    // batch run, so in line.
    StreamAnswerView(const Console& console, const AnswerLine& answer)
        : SteppingAnswerView(answer), stream_(*console.outputAsStream), terminal_(console.keyboardTerminal),
          terminalIsStream_(console.streamIsKeyboardTerminal), utf8_(console.keyboardTerminalUtf8)
    {}

    // With the answers redirected too there is no terminal to show the
    // answer on while it is typed: a batch run only keeps the index.
    bool showsNothing() const { return terminal_ == nullptr; }

    void toggleLegend() override {}  // a stream has no bottom line
    void bell() override;
    void bells(int count) override;
    void showWaiting(bool) override;
    void hideCursor() override;
    void flush() override;
    void finish() override;
    // finish, where nothing shows the answer, for an answer of characters
    // that plainCharacterRun takes (no carriage return among them): the
    // stream's copy without the look for line ends.
    void finishPlainRun()
    {
        if (!showsNothing()) {
            finish();
            return;
        }
        stream_.writeCharacters(answer_.text());
    }

private:
    friend SteppingAnswerView;
    void stepBack();
    void stepOver(char c);
    void draw(char c);
    [[gnu::noinline]] void echo(std::uint8_t code);
    void add(char c);

    StreamOutput& stream_;
    ByteSink* terminal_;
    bool terminalIsStream_;
    bool utf8_;
    // One update of the echo, written at once; the longest (a full line
    // redrawn in three-byte glyphs, and the steps back) is about 1,300 bytes.
    char echo_[2048];
    std::size_t used_ = 0;
};

}  // namespace kelvaro
