#pragma once
// Stream output: standard output is not a terminal that can show the screen
// model, and the screen operations write bytes to it instead, each line end
// as CR LF. The stream keeps its own column, which the placement check uses
// against a line of 80 columns; clearing and the bottom line leave no trace.
#include <cstring>
#include <string_view>

#include "console/console_output.h"
#include "console/stream_line.h"
#include "terminal/byte_sink.h"
#include "terminal/terminal.h"

namespace kelvaro {

class StreamOutput final : public ConsoleOutput {
public:
    // A stream that is a terminal (one that cannot position its cursor)
    // gets each code as the glyph the screen would show, in the terminal's
    // encoding: no typed control code reaches it to act there.
    StreamOutput(const TerminalInfo& terminal, ByteSink& standardOutput);

    void clearScreen() override {}
    void printText(std::string_view text, Separator separator) override;
    // The block's joined bytes at once, after the first item's placement
    // check.
    void printBlock(const TextBlock& block) override;
    void writeText(std::string_view text) override;
    // writeText of characters that hold no carriage return: an answer as
    // line entry took it.
    void writeCharacters(std::string_view text)
    {
        char* at = toTerminal_ ? nullptr : out_.claim(text.size());
        if (at == nullptr) {
            writeRuns(text);
            return;
        }
        std::memcpy(at, text.data(), text.size());
        line_.advance(text.size());
    }
    void writeChar(std::uint8_t code) override;
    // The bytes as they are.
    void writePlain(std::string_view bytes) override { out_.write(bytes); }
    // Plain output keeps no column of its own.
    void endPlainLine() override { out_.write(streamLineEnd); }
    void flush() override { out_.flush(); }
    void repaint(int, int) override {}
    void releaseScreen() override { out_.flush(); }

private:
    // A print item with a text: out of line, so that an empty one needs no
    // stack frame.
    [[gnu::noinline]] void printItem(std::string_view text, Separator separator);
    // A print item with a carriage return, to a terminal, or at the end of
    // the buffer: the placement check, the text in runs, the separator.
    [[gnu::noinline]] void printApart(std::string_view text, Separator separator);
    // A text with a carriage return, to a terminal, or at the end of the
    // buffer.
    [[gnu::noinline]] void writeRuns(std::string_view text);
    bool startsANewLine(std::size_t length) const;
    void lineEnd();
    void putRun(std::string_view run);                   // holds no carriage return
    [[gnu::noinline]] void putGlyph(std::uint8_t code);  // to a terminal only

    BufferedOutput out_;
    StreamLine line_;
    const bool toTerminal_;
    const bool utf8_;
};

}  // namespace kelvaro
