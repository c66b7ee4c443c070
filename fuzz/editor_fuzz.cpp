// Arbitrary terminal bytes through the key decoder into line entry, on an
// in-memory screen. Whatever arrives, entry must not crash, hang or overflow
// the answer line; the screen must show exactly the answer where it began,
// with blanks behind; the stream must receive exactly the accepted answer; and
// the echo on a keyboard's terminal must hold no control other than BS, CR,
// LF and BEL.
//
// The first byte chooses the set-up: screen or stream output, with or
// without a terminal for the keys, UTF-8 or not, and a small terminal, which
// shows a view of the screen, with the answer begun near the screen's bottom
// so that a long one scrolls the text window.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/line_editor.h"
#include "console/run_time_error.h"
#include "terminal/byte_sink.h"
#include "terminal/key_decoder.h"

namespace {

using namespace kelvaro;

// The bytes come in pieces, as reads from a terminal do; a key is waiting
// while the decoder has one or bytes remain.
class FuzzedKeys final : public KeySource {
public:
    FuzzedKeys(std::string_view bytes, bool utf8) : bytes_(bytes), decoder_(utf8) {}

    Key readKey() override
    {
        for (;;) {
            if (auto key = decoder_.next()) return *key;
            if (!bytes_.empty()) {
                // The piece's length comes from its first byte: 1 to 8 bytes.
                std::size_t piece =
                    std::min<std::size_t>(bytes_.size(), 1 + (static_cast<unsigned char>(bytes_[0]) & 7));
                decoder_.feed(bytes_.substr(0, piece));
                bytes_.remove_prefix(piece);
                continue;
            }
            if (decoder_.needsMoreBytes()) {
                decoder_.flushAfterTimeout();
                continue;
            }
            return keyEndOfInput;
        }
    }

    bool keyWaiting() override { return decoder_.keyReady() || !bytes_.empty() || decoder_.needsMoreBytes(); }
    void discardTypeAhead() override { decoder_.clear(); }

private:
    std::string_view bytes_;
    KeyDecoder decoder_;
};

void check(bool condition)
{
    if (!condition) std::abort();
}

// The answer began at column 3 of startLine, after "? ", and entry has left
// the screen cursor at its end. Begun near the window's bottom, a long answer
// scrolls the text window: the end tells where the prompt's line now is, and
// the text window must show exactly the answer's places from there, blank
// around them.
void checkScreen(const Screen& screen, std::string_view answer, int startLine)
{
    const int width = screen.width();
    const int places = 2 + static_cast<int>(answer.size());
    // Just past the last column when the answer fills its last line.
    const bool endsInTheLastColumn = !answer.empty() && places % width == 0;
    const int endOffset = endsInTheLastColumn ? places / width - 1 : places / width;
    const int endColumn = endsInTheLastColumn ? width + 1 : 1 + places % width;
    // An end just past the last column may have been shown at column 1 of
    // the next line, which scrolled the window if that line was below it.
    const bool endShownOnTheNextLine = endsInTheLastColumn && screen.column() == 1;
    check(endShownOnTheNextLine || screen.column() == endColumn);
    const int endLine = endShownOnTheNextLine ? screen.line() - 1 : screen.line();
    const int promptLine = endLine - endOffset;
    // A longer answer before an erase may have scrolled it further up; it
    // never scrolls away.
    check(promptLine >= 1 && promptLine <= startLine);
    for (int line = 1; line < screen.height(); ++line) {
        for (int column = 1; column <= width; ++column) {
            const int place = (line - promptLine) * width + column - 1;
            const int index = place - 2;
            std::uint8_t expected = ' ';
            if (place == 0) expected = '?';
            if (index >= 0 && index < static_cast<int>(answer.size()))
                expected = static_cast<std::uint8_t>(answer[static_cast<std::size_t>(index)]);
            check(screen.cell(line, column) == expected);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const unsigned setUp = data[0];
    const bool streamOutput = setUp & 1;
    const bool keyboardTerminal = setUp & 2;
    const bool utf8 = setUp & 4;
    const bool smallScreen = setUp & 8;

    TerminalInfo info;
    info.stdinIsTerminal = true;
    info.stdoutIsTerminal = !streamOutput;
    info.canPositionCursor = true;
    info.utf8 = utf8;
    info.columns = smallScreen ? 13 : 80;
    info.rows = smallScreen ? 4 : 25;

    StringSink output;
    StringSink echo;
    StandardOutput display(info, output);
    ConsoleOutput& screen = display.output();
    FuzzedKeys keys(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), utf8);
    Console console{display, keys, keyboardTerminal ? &echo : nullptr};
    AnswerLine answer;

    for (int attempt = 0; attempt < 1000; ++attempt) {
        screen.clearScreen();
        const int startLine = smallScreen ? 23 : 1;
        if (display.screen() != nullptr) display.screen()->setCursor(startLine, 1);
        screen.flush();
        output.bytes().clear();
        screen.writeChar('?');
        screen.writeChar(' ');
        bool ended = false;
        try {
            std::string_view line = editAnswerLine(console, answer);
            check(line.size() <= answerLineCapacity);
            check(line.data() == answer.chars.data() && answer.chars[line.size()] == '\0');
            for (char c : line) check(c != '\0' && c != '\r');
        } catch (const BreakRequested&) {
        } catch (const RunTimeError& error) {
            check(error.number == inputPastEndOfFileErrorNumber);
            ended = true;
        } catch (const TerminalGone&) {
            std::abort();  // the decoder never says so
        }
        if (const Screen* model = display.screen()) {
            check(model->line() >= 1 && model->line() <= model->height() - 1);
            check(model->column() >= 1 && model->column() <= model->width() + 1);
            checkScreen(*model, answer.text(), startLine);
        } else {
            screen.flush();
            check(output.bytes() == "? " + std::string(answer.text()));
        }
        for (char c : echo.bytes()) {
            auto code = static_cast<unsigned char>(c);
            check((code >= 32 && code <= 126) || c == '\b' || c == '\r' || c == '\n' || c == '\a');
        }
        echo.bytes().clear();
        if (ended) break;
        screen.endLine();
    }
    return 0;
}
