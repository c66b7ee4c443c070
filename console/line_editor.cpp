#include "console/line_editor.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "console/answer_view.h"
#include "console/key_table.h"
#include "console/run_time_error.h"

namespace kelvaro {
namespace {

// Typed-ahead characters are entered and drawn together, this many at most.
constexpr int batchCapacity = 16;

bool isWordCharacter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

class LineEditor {
public:
    // entered: the characters the answer holds already, the cursor after them.
    LineEditor(KeySource& keys, AnswerLine& answer, AnswerView& view, int entered = 0)
        : keys_(keys), answer_(answer), view_(view), cursor_(entered)
    {
        setLength(entered);
    }

    // keyRead: a key read already, after a run of characters taken at once
    // (entered: those characters), handled first.
    std::string_view run(std::optional<Key> keyRead = std::nullopt)
    {
        for (;;) {
            Key key;
            if (keyRead) {
                key = *keyRead;
                keyRead.reset();
            } else {
                takeCharacterRun();
                key = nextKey();
            }
            const EditAction action = editActionOf(key);
            if (action == EditAction::drop) continue;
            if (action == EditAction::enterCharacter) {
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

    // Redirected input: the characters up to the next byte of another kind
    // are taken from the input at once, into the batches that collect would
    // make of them one by one. Once the line is full, whole batches of them
    // are refused together, with the bell for each.
    void takeCharacterRun()
    {
        const std::string_view ahead = keys_.bytesAhead();
        std::size_t run = plainCharacterRun(ahead);
        const char* next = ahead.data();
        while (run > 0) {
            const std::size_t wholeBatches = run - run % batchCapacity;
            if (pendingCount_ == 0 && room() == 0 && wholeBatches > 0) {
                // Each of these batches would ring its bells and bring the
                // view up to date while a key waits, as one does after every
                // batch but the last; the rest is a batch of its own,
                // collected as usual.
                keys_.skipAhead(wholeBatches);
                next += wholeBatches;
                run -= wholeBatches;
                const int lastUnshown = run > 0 || keys_.keyWaiting() ? 0 : batchCapacity;
                const int shown = static_cast<int>(wholeBatches) - lastUnshown;
                if (shown > 0) {
                    view_.bells(shown);
                    view_.flush();
                }
                view_.bells(lastUnshown);
                continue;
            }
            const std::size_t taken = std::min(run, static_cast<std::size_t>(batchCapacity - pendingCount_));
            std::memcpy(pending_ + pendingCount_, next, taken);
            keys_.skipAhead(taken);
            pendingCount_ += static_cast<int>(taken);
            next += taken;
            run -= taken;
            if (pendingCount_ == batchCapacity) enterPending(keys_.keyWaiting());
        }
        if (pendingCount_ > 0 && !keys_.keyWaiting()) enterPending(false);
    }

    // The characters that still fit in the answer line.
    int room() const { return AnswerLine::roomAfter(insert_ ? answer_.length : cursor_); }

    void enterPending()
    {
        if (pendingCount_ > 0) enterPending(keys_.keyWaiting());
    }

    // keyWaits: whether a further key is waiting, as the caller has just asked.
    void enterPending(bool keyWaits)
    {
        const int count = pendingCount_;
        pendingCount_ = 0;
        // The characters that fit are entered, in order, and only the rest is
        // refused: so an answer keeps its first 255 characters however its
        // keys were split into batches. A batch of typed keys rings the bell
        // once for its rest; the bytes of a redirected input ring it for each
        // byte refused, as if each had come alone.
        const int fitting = std::min(count, room());
        if (fitting > 0) enterCharacters(pending_, fitting);
        if (fitting < count) view_.bells(keys_.isRedirectedInput() ? count - fitting : 1);
        // A burst of typed-ahead keys is drawn once per batch; when no key is
        // waiting, the wait for the next one draws it.
        if (keyWaits) view_.flush();
    }

    // True when entry has ended with Enter.
    bool act(EditAction action)
    {
        if (switchesInsertOff(action)) insert_ = false;
        switch (action) {
        case EditAction::endOfEntry: view_.finish(); return true;
        case EditAction::breakEntry:
            view_.finish();
            view_.flush();
            throw BreakRequested{};
        case EditAction::endOfInput:
            view_.finish();
            view_.flush();
            throw RunTimeError{inputPastEndOfFileErrorNumber, 0};
        case EditAction::terminalGone: throw TerminalGone{};
        case EditAction::deleteLeft: deleteLeft(); break;
        case EditAction::deleteAtCursor:
            if (cursor_ < answer_.length) removeAt(cursor_);
            break;
        case EditAction::tab: tab(); break;
        case EditAction::toggleInsert: insert_ = !insert_; break;
        case EditAction::toggleLegend: view_.toggleLegend(); break;
        case EditAction::cursorLeft:
            if (cursor_ > 0) moveCursor(cursor_ - 1);
            break;
        case EditAction::cursorRight:
            if (cursor_ < answer_.length) {
                moveCursor(cursor_ + 1);
            } else {
                static constexpr char blank = ' ';
                enterCharacters(&blank, 1);
            }
            break;
        case EditAction::startOfAnswer: moveCursor(0); break;
        case EditAction::endOfAnswer: moveCursor(answer_.length); break;
        case EditAction::wordLeft: moveCursor(wordLeftOf(cursor_)); break;
        case EditAction::wordRight: moveCursor(wordRightOf(cursor_)); break;
        case EditAction::eraseToEnd: eraseFrom(cursor_); break;
        case EditAction::eraseAnswer:
            moveCursor(0);
            eraseFrom(0);
            break;
        case EditAction::refuse: view_.bell(); break;
        case EditAction::insertOff:  // done above
        case EditAction::ignore:
        case EditAction::drop:
        case EditAction::enterCharacter: break;
        }
        return false;
    }

    // Enters characters at the cursor index as insert mode says, all of them
    // or, when they would make the line longer than 255, none and the bell
    // (a Tab's blanks, the blank of Right at the end).
    void enterCharacters(const char* chars, int count)
    {
        int length = answer_.length;
        int newLength = insert_ ? length + count : std::max(length, cursor_ + count);
        if (!AnswerLine::holds(static_cast<std::size_t>(newLength))) {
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

    // The blanks go to the next tab stop together: all of them, or none and
    // the bell when they would make the line longer than 255.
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

    void setLength(int length) { answer_.setLength(length); }

    KeySource& keys_;
    AnswerLine& answer_;
    AnswerView& view_;
    int cursor_ = 0;
    bool insert_ = false;
    char pending_[batchCapacity];
    int pendingCount_ = 0;
};

// A first run of characters that fits the line is entered in one step, and
// the key after it read, where nothing shows the answer as it is typed (the
// view says so). Its keys one by one would leave the same answer and cursor
// behind: each would be entered, none shown or refused, and no wait would
// flush the stream, since the key after the run had been read already.
// Nothing when the run is not followed by a key read already or is too long.
std::optional<Key> takeFirstRun(KeySource& keys, AnswerLine& answer)
{
    const std::string_view ahead = keys.bytesAhead();
    const std::size_t run = plainCharacterRun(ahead);
    if (run == ahead.size() || !AnswerLine::holds(run)) return std::nullopt;
    std::memcpy(answer.chars.data(), ahead.data(), run);
    answer.setLength(static_cast<int>(run));
    keys.skipAhead(run);
    return keys.readKey();
}

}  // namespace

std::string_view editAnswerLine(Console& console, AnswerLine& answer)
{
    if (console.outputAsScreen != nullptr) {
        ScreenAnswerView view(*console.outputAsScreen, answer);
        return LineEditor(console.keys, answer, view).run();
    }
    StreamAnswerView view(console, answer);
    if (view.showsNothing()) {
        if (const std::optional<Key> key = takeFirstRun(console.keys, answer)) {
            // Nearly every answer of a batch run: the run is the answer, and
            // Enter ends it before the editor is needed.
            if (editActionOf(*key) == EditAction::endOfEntry) {
                view.finishPlainRun();
                return answer.text();
            }
            return LineEditor(console.keys, answer, view, answer.length).run(key);
        }
    }
    return LineEditor(console.keys, answer, view).run();
}

}  // namespace kelvaro
