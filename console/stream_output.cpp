#include "console/stream_output.h"

#include <cstring>

#include "terminal/code_page.h"

namespace kelvaro {

// The placement check against the stream column.
bool StreamOutput::startsANewLine(std::size_t length) const
{
    return itemStartsANewLine(line_.column(), layoutColumns, length);
}

StreamOutput::StreamOutput(const TerminalInfo& terminal, ByteSink& standardOutput)
    : out_(standardOutput), toTerminal_(terminal.stdoutIsTerminal), utf8_(terminal.utf8)
{}

// Two in five of the dialogue's print items are empty texts: a blank line,
// or nothing at all. They are done before anything needs a stack frame.
void StreamOutput::printText(std::string_view text, Separator separator)
{
    if (!text.empty()) {
        printItem(text, separator);
        return;
    }
    if (separator == Separator::endOfLine) lineEnd();
}

// A batch run writes a great many print items: the common case, a text
// without a carriage return to a stream that is not a terminal, that fits in
// the rest of the buffer, goes into it in one piece with the line ends
// before and after it.
void StreamOutput::printItem(std::string_view text, Separator separator)
{
    const std::size_t size = text.size();
    if (toTerminal_ || std::memchr(text.data(), carriageReturn, size) != nullptr) {
        printApart(text, separator);
        return;
    }
    const bool newLine = startsANewLine(size);
    const bool endsLine = separator == Separator::endOfLine;
    char* at = out_.claim(StreamLine::itemSize(newLine, size, endsLine));
    if (at == nullptr) {
        printApart(text, separator);
        return;
    }
    line_.putItem(at, newLine, text, endsLine);
}

void StreamOutput::printBlock(const TextBlock& block)
{
    // A terminal gets glyphs, not the bytes as they stand.
    if (toTerminal_) {
        ConsoleOutput::printBlock(block);
        return;
    }
    if (startsANewLine(block.lines.front().size())) lineEnd();
    out_.write(block.streamBytes);
    line_.ended();
    line_.advance(block.last.size());
}

void StreamOutput::printApart(std::string_view text, Separator separator)
{
    if (startsANewLine(text.size())) lineEnd();
    writeText(text);
    if (separator == Separator::endOfLine) lineEnd();
}

void StreamOutput::writeText(std::string_view text)
{
    // The input statement's prompt is nearly always empty, and an answer
    // holds no carriage return: both are done before the loop below needs
    // its registers.
    if (text.empty()) return;
    if (!toTerminal_ && std::memchr(text.data(), carriageReturn, text.size()) == nullptr) {
        writeCharacters(text);
        return;
    }
    writeRuns(text);
}

void StreamOutput::writeRuns(std::string_view text)
{
    // Runs without a carriage return go to the stream in one piece; a text
    // that ends in one ends with an empty run.
    for (;;) {
        const void* cr = std::memchr(text.data(), carriageReturn, text.size());
        const std::size_t run = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - text.data()) : text.size();
        putRun(text.substr(0, run));
        if (run == text.size()) break;
        lineEnd();
        text.remove_prefix(run + 1);
    }
}

void StreamOutput::writeChar(std::uint8_t code)
{
    if (code == carriageReturn) {
        lineEnd();
        return;
    }
    line_.advance(1);
    if (toTerminal_) {
        putGlyph(code);
        return;
    }
    out_.put(static_cast<char>(code));
}

void StreamOutput::lineEnd()
{
    line_.ended();
    out_.write(streamLineEnd);
}

void StreamOutput::putRun(std::string_view run)
{
    if (toTerminal_) {
        for (char c : run) putGlyph(static_cast<std::uint8_t>(c));
    } else {
        out_.write(run);
    }
    line_.advance(run.size());
}

void StreamOutput::putGlyph(std::uint8_t code)
{
    char bytes[4];
    out_.write(std::string_view(bytes, glyphBytes(code, utf8_, bytes)));
}

}  // namespace kelvaro
