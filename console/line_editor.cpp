#include "console/line_editor.h"

#include <algorithm>
#include <cstring>

#include "console/run_time_error.h"

namespace kelvaro {
namespace {

// Typed-ahead characters are entered and drawn together, this many at most.
constexpr int batchCapacity = 16;
// The code that line entry drops without a trace.
constexpr int droppedCode = 253;
constexpr int inputPastEndOfFile = 62;

// What a key means to line entry.
enum class Action {
    enterCharacter,
    drop,
    endOfEntry,
    breakEntry,
    deleteLeft,
    deleteAtCursor,
    tab,
    toggleInsert,
    toggleLegend,
    cursorLeft,
    cursorRight,
    startOfAnswer,
    endOfAnswer,
    wordLeft,
    wordRight,
    eraseToEnd,
    eraseAnswer,
    none,  // Ctrl+J: only switches insert mode off
    refuse,
    ignore,
    endOfInput,
    terminalGone,
};

// The control characters, Ctrl+@ to Ctrl+_, as the PC's line entry takes them.
constexpr Action controlActions[32] = {
    Action::refuse,          // 0: the code Ctrl+2 delivers (a NUL byte of redirected input)
    Action::enterCharacter,  // 1 Ctrl+A
    Action::wordLeft,        // 2 Ctrl+B
    Action::breakEntry,      // 3 Ctrl+C
    Action::enterCharacter,  // 4 Ctrl+D
    Action::eraseToEnd,      // 5 Ctrl+E
    Action::wordRight,       // 6 Ctrl+F
    Action::refuse,          // 7 Ctrl+G
    Action::deleteLeft,      // 8 Backspace, Ctrl+H
    Action::tab,             // 9 Tab, Ctrl+I
    Action::none,            // 10 Ctrl+J
    Action::startOfAnswer,   // 11 Ctrl+K
    Action::refuse,          // 12 Ctrl+L
    Action::endOfEntry,      // 13 Enter, Ctrl+M
    Action::endOfAnswer,     // 14 Ctrl+N
    Action::enterCharacter,  // 15 Ctrl+O
    Action::enterCharacter,  // 16 Ctrl+P
    Action::enterCharacter,  // 17 Ctrl+Q
    Action::toggleInsert,    // 18 Ctrl+R
    Action::enterCharacter,  // 19 Ctrl+S
    Action::toggleLegend,    // 20 Ctrl+T
    Action::eraseAnswer,     // 21 Ctrl+U
    Action::enterCharacter,  // 22 Ctrl+V
    Action::enterCharacter,  // 23 Ctrl+W
    Action::enterCharacter,  // 24 Ctrl+X
    Action::enterCharacter,  // 25 Ctrl+Y
    Action::enterCharacter,  // 26 Ctrl+Z
    Action::eraseAnswer,     // 27 Esc
    Action::cursorRight,     // 28 Ctrl+Backslash
    Action::cursorLeft,      // 29 Ctrl+]
    Action::refuse,          // 30 Ctrl+^
    Action::refuse,          // 31 Ctrl+_
};

Action actionOf(Key key)
{
    if (key >= 0 && key < 32) return controlActions[key];
    if (key == droppedCode) return Action::drop;
    if (isCharacterKey(key)) return Action::enterCharacter;
    if (key >= keyF1 && key <= keyF12) return Action::ignore;
    switch (key) {
    case keyLeft: return Action::cursorLeft;
    case keyRight: return Action::cursorRight;
    case keyHome: return Action::startOfAnswer;
    case keyEnd: return Action::endOfAnswer;
    case keyInsert: return Action::toggleInsert;
    case keyDelete: return Action::deleteAtCursor;
    case keyCtrlLeft: return Action::wordLeft;
    case keyCtrlRight: return Action::wordRight;
    case keyCtrlEnd: return Action::eraseToEnd;
    case keyUp:
    case keyDown:
    case keyPageUp:
    case keyPageDown:
    case keyCtrlHome:
    case keyCtrlPageUp:
    case keyCtrlPageDown:
    case keyShiftTab:
    case keyCtrl2:
    case keyModifiedFunction:
    case keyAltRefused:
    case keyUnmappable: return Action::refuse;
    case keyEndOfInput: return Action::endOfInput;
    case keyTerminalGone: return Action::terminalGone;
    default: return Action::ignore;  // keyIgnored, and anything unknown
    }
}

// The functions that the key table marks "switched off": insert mode goes
// off before they act.
bool switchesInsertOff(Action action)
{
    switch (action) {
    case Action::endOfEntry:
    case Action::breakEntry:
    case Action::cursorLeft:
    case Action::cursorRight:
    case Action::startOfAnswer:
    case Action::endOfAnswer:
    case Action::wordLeft:
    case Action::wordRight:
    case Action::eraseToEnd:
    case Action::eraseAnswer:
    case Action::none: return true;
    default: return false;
    }
}

bool isWordCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Where the answer is shown while it is edited. The view stands at one index
// of the answer line and moves from there one position at a time.
class AnswerView {
public:
    virtual ~AnswerView() = default;
    // Moves to the place of index `to`.
    virtual void moveTo(int to) = 0;
    // The answer changed from index `from` on and was oldLength long: draw
    // it from there to its end, blank the places no longer used, stand at
    // `cursor`.
    virtual void redraw(int from, int oldLength, int cursor) = 0;
    virtual void bell() = 0;
    // The function-key legend on the bottom line; the flag belongs to the
    // whole run. The text window, the answer and the screen cursor stay.
    virtual void toggleLegend() = 0;
    // Waiting for a key: the cursor is shown at the editing position.
    virtual void showWaiting(bool insert) = 0;
    virtual void hideCursor() = 0;
    virtual void flush() = 0;
    // Entry has ended (Enter, a break, the end of input): the screen cursor
    // goes to the end of the answer, wherever the editing position stood.
    virtual void finish() = 0;
};

// Screen output: the answer is drawn into the screen model with writeChar,
// so it stands exactly where writeChar puts the same characters, wraps after
// the last column and scrolls the text window. The view keeps the screen
// cursor's place itself: when an answer is longer than a small text window,
// its start scrolls above line 1, and positions there are counted on lines 0,
// -1, ... that are not drawn.
class ScreenAnswerView final : public AnswerView {
public:
    ScreenAnswerView(Screen& screen, const AnswerLine& answer)
        : screen_(screen), answer_(answer), width_(screen.width()), line_(screen.line()), column_(screen.column())
    {
    }

    void moveTo(int to) override
    {
        while (at_ > to) stepBack();
        while (at_ < to) stepForward();
    }

    void redraw(int from, int oldLength, int cursor) override
    {
        moveTo(from);
        for (int i = from; i < answer_.length; ++i) put(answer_.chars[static_cast<std::size_t>(i)]);
        for (int i = answer_.length; i < oldLength; ++i) put(' ');
        at_ = std::max(from, std::max(answer_.length, oldLength));
        moveTo(cursor);
    }

    void bell() override { screen_.bell(); }
    void toggleLegend() override { screen_.setLegend(!screen_.legendOn()); }

    void showWaiting(bool insert) override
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

    void hideCursor() override { screen_.hideCursor(); }
    void flush() override { screen_.flush(); }

    // The output that follows continues below the answer's last line, also
    // when the editing position stood on an earlier one, so that the whole
    // answer stays on the screen.
    void finish() override
    {
        moveTo(answer_.length);
        // The end of the answer is where writeChar leaves the cursor after
        // its last character: just past the last column when the answer
        // ends there, so that endLine makes one line break, not two. The
        // editing position may have come to column 1 of the next line
        // instead (the cursor shown there, a character typed there and
        // deleted again): the same place, counted from the line above.
        if (at_ > 0 && column_ == 1) {
            --line_;
            column_ = width_ + 1;
            place();
        }
        if (line_ < 1) screen_.setCursor(1, 1);
        screen_.hideCursor();
    }

private:
    // One position back; from column 1 to the last column of the line above.
    void stepBack()
    {
        if (column_ > 1) {
            --column_;
        } else {
            --line_;
            column_ = width_;
        }
        --at_;
        place();
    }

    // One position on, over a character that is drawn already.
    void stepForward()
    {
        if (column_ == width_ + 1) {
            ++line_;
            column_ = 1;
        }
        ++column_;
        ++at_;
        place();
    }

    void put(char c)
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

    void place()
    {
        if (line_ >= 1) screen_.setCursor(line_, column_);
    }

    void sync()
    {
        line_ = screen_.line();
        column_ = screen_.column();
    }

    Screen& screen_;
    const AnswerLine& answer_;
    const int width_;
    int line_;
    int column_;
    int at_ = 0;
};

// Stream output: the stream gets the accepted answer once, as writeChar
// writes it, so that it reads like the screen would. When the keys come from
// a terminal, the user still sees what is typed there: a plain echo that
// moves back with BS and forward by writing the characters again, blanks
// the places no longer used, shows 32 to 126 as themselves and every other
// code as '?' (so no byte of an answer reaches the terminal as a control).
// An answer wider than the terminal's line is not followed back across the
// line break: BS stops at the terminal's first column.
class StreamAnswerView final : public AnswerView {
public:
    StreamAnswerView(ConsoleOutput& screen, const AnswerLine& answer, ByteSink* terminal, bool terminalIsStream)
        : screen_(screen), answer_(answer), terminal_(terminal), terminalIsStream_(terminalIsStream)
    {
    }

    void moveTo(int to) override
    {
        while (at_ > to) {
            add('\b');
            --at_;
        }
        while (at_ < to) {
            add(glyph(answer_.chars[static_cast<std::size_t>(at_)]));
            ++at_;
        }
    }

    void redraw(int from, int oldLength, int cursor) override
    {
        moveTo(from);
        for (int i = from; i < answer_.length; ++i) add(glyph(answer_.chars[static_cast<std::size_t>(i)]));
        for (int i = answer_.length; i < oldLength; ++i) add(' ');
        at_ = std::max(from, std::max(answer_.length, oldLength));
        moveTo(cursor);
    }

    // Never into the stream: only to the terminal the keys come from.
    void bell() override { add('\a'); }
    void toggleLegend() override {}  // a stream has no bottom line

    // The stream is brought up to date only before a wait for a key: with
    // the answers redirected too, that is when a read would block, so a
    // batch run writes large blocks, not one write per answer.
    void showWaiting(bool) override
    {
        flush();
        screen_.flush();
    }
    void hideCursor() override {}

    void flush() override
    {
        if (terminal_ != nullptr && used_ > 0) terminal_->write(std::string_view(echo_, used_));
        used_ = 0;
    }

    void finish() override
    {
        if (terminalIsStream_) {
            // Back to the start: the stream writes the answer again over its echo.
            for (; at_ > 0; --at_) add('\b');
        } else {
            moveTo(answer_.length);
            add('\r');
            add('\n');
        }
        flush();
        screen_.writeText(answer_.text());
    }

private:
    static char glyph(char c) { return terminalGlyph(static_cast<std::uint8_t>(c)); }

    void add(char c)
    {
        if (terminal_ == nullptr) return;
        if (used_ == sizeof echo_) flush();
        echo_[used_++] = c;
    }

    ConsoleOutput& screen_;
    const AnswerLine& answer_;
    ByteSink* terminal_;
    bool terminalIsStream_;
    int at_ = 0;
    // One update of the echo, written at once; the longest (erasing a full
    // line from its end) is about 1,000 bytes.
    char echo_[1024];
    std::size_t used_ = 0;
};

class LineEditor {
public:
    LineEditor(KeySource& keys, AnswerLine& answer, AnswerView& view)
        : keys_(keys), answer_(answer), view_(view)
    {
        answer_.length = 0;
        answer_.chars[0] = '\0';
    }

    std::string_view run()
    {
        for (;;) {
            Key key = nextKey();
            Action action = actionOf(key);
            if (action == Action::drop) continue;
            if (action == Action::enterCharacter) {
                collect(key);
                continue;
            }
            enterPending();
            if (act(action)) return answer_.text();
        }
    }

private:
    Key nextKey()
    {
        bool waiting = !keys_.keyWaiting();
        if (waiting) view_.showWaiting(insert_);
        Key key = keys_.readKey();
        if (waiting) view_.hideCursor();
        return key;
    }

    // While further keys wait, typed characters are only collected; the
    // batch is entered when none waits, when it is full, or before a key of
    // another kind.
    void collect(Key key)
    {
        pending_[pendingCount_++] = static_cast<char>(key);
        const bool keyWaits = keys_.keyWaiting();
        if (pendingCount_ == batchCapacity || !keyWaits) enterPending(keyWaits);
    }

    void enterPending()
    {
        if (pendingCount_ > 0) enterPending(keys_.keyWaiting());
    }

    // keyWaits: whether a further key is waiting, as the caller has just asked.
    void enterPending(bool keyWaits)
    {
        int count = pendingCount_;
        pendingCount_ = 0;
        // Bytes of a redirected input are entered as if each came alone:
        // those that fit, and the bell for each of the rest (which fit no
        // more once one does not). So the answer kept is its first 255
        // characters, however the bytes were split into reads. Typed keys
        // are entered as a batch or refused with one bell.
        const int room = answerLineCapacity - (insert_ ? answer_.length : cursor_);
        if (count > room && keys_.isRedirectedInput()) {
            if (room > 0) enterCharacters(pending_, room);
            for (int refused = room; refused < count; ++refused) view_.bell();
        } else {
            enterCharacters(pending_, count);
        }
        // A burst of typed-ahead keys is drawn once per batch; when no key is
        // waiting, the wait for the next one draws it.
        if (keyWaits) view_.flush();
    }

    // True when entry has ended with Enter.
    bool act(Action action)
    {
        if (switchesInsertOff(action)) insert_ = false;
        switch (action) {
        case Action::endOfEntry:
            view_.finish();
            return true;
        case Action::breakEntry:
            view_.finish();
            view_.flush();
            throw BreakRequested{};
        case Action::endOfInput:
            view_.finish();
            view_.flush();
            throw RunTimeError{inputPastEndOfFile, 0};
        case Action::terminalGone: throw TerminalGone{};
        case Action::deleteLeft: deleteLeft(); break;
        case Action::deleteAtCursor:
            if (cursor_ < answer_.length) removeAt(cursor_);
            break;
        case Action::tab: tab(); break;
        case Action::toggleInsert: insert_ = !insert_; break;
        case Action::toggleLegend: view_.toggleLegend(); break;
        case Action::cursorLeft:
            if (cursor_ > 0) moveCursor(cursor_ - 1);
            break;
        case Action::cursorRight:
            if (cursor_ < answer_.length) {
                moveCursor(cursor_ + 1);
            } else {
                static constexpr char blank = ' ';
                enterCharacters(&blank, 1);
            }
            break;
        case Action::startOfAnswer: moveCursor(0); break;
        case Action::endOfAnswer: moveCursor(answer_.length); break;
        case Action::wordLeft: moveCursor(wordLeftOf(cursor_)); break;
        case Action::wordRight: moveCursor(wordRightOf(cursor_)); break;
        case Action::eraseToEnd: eraseFrom(cursor_); break;
        case Action::eraseAnswer:
            moveCursor(0);
            eraseFrom(0);
            break;
        case Action::refuse: view_.bell(); break;
        case Action::none:
        case Action::ignore:
        case Action::drop:
        case Action::enterCharacter: break;
        }
        return false;
    }

    // Enters characters at the cursor index as insert mode says, all of them
    // or, when they would make the line longer than 255, none and the bell.
    void enterCharacters(const char* chars, int count)
    {
        int length = answer_.length;
        int newLength = insert_ ? length + count : std::max(length, cursor_ + count);
        if (newLength > answerLineCapacity) {
            view_.bell();
            return;
        }
        char* line = answer_.chars.data();
        if (insert_) std::memmove(line + cursor_ + count, line + cursor_, static_cast<std::size_t>(length - cursor_));
        std::memcpy(line + cursor_, chars, static_cast<std::size_t>(count));
        setLength(newLength);
        int from = cursor_;
        cursor_ += count;
        view_.redraw(from, length, cursor_);
    }

    // Backspace removes the character before the cursor index, or at index 0
    // the first character.
    void deleteLeft()
    {
        if (answer_.length == 0) return;
        if (cursor_ > 0) moveCursor(cursor_ - 1);
        removeAt(cursor_);
    }

    void removeAt(int index)
    {
        int length = answer_.length;
        char* line = answer_.chars.data();
        std::memmove(line + index, line + index + 1, static_cast<std::size_t>(length - index - 1));
        setLength(length - 1);
        view_.redraw(index, length, cursor_);
    }

    void eraseFrom(int index)
    {
        int length = answer_.length;
        if (index >= length) return;
        setLength(index);
        view_.redraw(index, length, cursor_);
    }

    // The blanks are entered as a batch of typed characters is: all of them,
    // or none and the bell when they would make the line longer than 255.
    void tab()
    {
        static constexpr char blanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
        enterCharacters(blanks, 8 - cursor_ % 8);
    }

    void moveCursor(int to)
    {
        view_.moveTo(to);
        cursor_ = to;
    }

    int wordLeftOf(int index) const
    {
        const char* line = answer_.chars.data();
        while (index > 0 && !isWordCharacter(line[index - 1])) --index;
        while (index > 0 && isWordCharacter(line[index - 1])) --index;
        return index;
    }

    int wordRightOf(int index) const
    {
        const char* line = answer_.chars.data();
        int length = answer_.length;
        while (index < length && isWordCharacter(line[index])) ++index;
        while (index < length && !isWordCharacter(line[index])) ++index;
        return index;
    }

    void setLength(int length)
    {
        answer_.length = length;
        answer_.chars[static_cast<std::size_t>(length)] = '\0';
    }

    KeySource& keys_;
    AnswerLine& answer_;
    AnswerView& view_;
    int cursor_ = 0;
    bool insert_ = false;
    char pending_[batchCapacity];
    int pendingCount_ = 0;
};

}  // namespace

std::string_view editAnswerLine(Console& console, AnswerLine& answer)
{
    if (console.screenModel == nullptr) {
        StreamAnswerView view(console.screen, answer, console.keyboardTerminal, console.streamIsKeyboardTerminal);
        return LineEditor(console.keys, answer, view).run();
    }
    ScreenAnswerView view(*console.screenModel, answer);
    return LineEditor(console.keys, answer, view).run();
}

}  // namespace kelvaro
