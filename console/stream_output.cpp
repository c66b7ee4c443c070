#include "console/stream_output.h"

#include <algorithm>
#include <cstring>

namespace kelvaro {

namespace {

constexpr int lineWidth = 80;  // the screen the dialogue is laid out for

}  // namespace

StreamOutput::StreamOutput(const TerminalInfo& terminal, ByteSink& standardOutput)
    : out_(standardOutput), toTerminal_(terminal.stdoutIsTerminal)
{
}

// A batch run writes a great many print items: the common case, a text
// without a carriage return, goes straight into the buffer.
void StreamOutput::printText(std::string_view text, Separator separator)
{
    const int room = std::max(0, lineWidth - (column_ - 1));
    if (text.size() > static_cast<std::size_t>(room) && column_ > 1) lineEnd();
    writeText(text);
    if (separator == Separator::endOfLine) lineEnd();
}

void StreamOutput::writeText(std::string_view text)
{
    // Runs without a carriage return go to the stream in one piece.
    while (!text.empty()) {
        const void* cr = std::memchr(text.data(), carriageReturn, text.size());
        const std::size_t run = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - text.data())
                                   : text.size();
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
    out_.put(toTerminal_ ? terminalGlyph(code) : static_cast<char>(code));
    ++column_;
}

void StreamOutput::lineEnd()
{
    out_.write("\r\n");
    column_ = 1;
}

void StreamOutput::putRun(std::string_view run)
{
    if (toTerminal_) {
        for (char c : run) out_.put(terminalGlyph(static_cast<std::uint8_t>(c)));
    } else {
        out_.write(run);
    }
    column_ += static_cast<int>(run.size());
}

}  // namespace kelvaro
