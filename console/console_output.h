#pragma once
// The screen operations as the dialogue, the input statement and the reports
// call them. Standard output is either the screen model shown on a terminal
// (Screen) or a byte stream (StreamOutput); both keep their own position and
// do each operation in their own way.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "console/number_display.h"
#include "console/stream_line.h"

namespace kelvaro {

enum class Separator { semicolon, endOfLine };

// The width of the screen the dialogue is laid out for.
inline constexpr int layoutColumns = 80;

// The placement check: an item that does not fit in the rest of a used line
// (the cursor in column `column` of `width`) starts on a new one; from column
// 1 it is written as it is, wrapping.
constexpr bool itemStartsANewLine(int column, int width, std::size_t length)
{
    return column > 1 && length > static_cast<std::size_t>(width + 1 - column > 0 ? width + 1 - column : 0);
}

// Print items that are known when the program is built: each of `lines`
// followed by the end of the line, then `last` followed by a semicolon (an
// empty `last` writes nothing). `streamBytes` is what stream output makes of
// them from column 1: after the first item every item starts at column 1,
// where the placement check never moves one, so only the first item's check
// is left for the time of printing. Made by ConstantBlock.
struct TextBlock {
    std::span<const std::string_view> lines;
    std::string_view last;
    std::string_view streamBytes;
};

class ConsoleOutput {
public:
    virtual ~ConsoleOutput() = default;

    virtual void clearScreen() = 0;
    // One print item: the placement check on the text's length, the text,
    // then the separator.
    virtual void printText(std::string_view text, Separator separator) = 0;
    // The print item of a single: its display form, the number text and one
    // blank.
    void printSingle(float value, Separator separator);
    // The block's items, as printText would write them one by one.
    virtual void printBlock(const TextBlock& block);
    // At the output position with no placement check; a carriage return
    // ends the line.
    virtual void writeText(std::string_view text) = 0;
    virtual void writeChar(std::uint8_t code) = 0;
    void endLine() { writeChar(carriageReturn); }

    // The system's plain console output (error report, "*Break*", key pause).
    virtual void writePlain(std::string_view bytes) = 0;
    // The last line of plain output ended where nothing else ends it
    // ("*Break*" with no key pause after it): CR LF, and what comes after
    // the program starts on the line below.
    virtual void endPlainLine() = 0;
    // Brings the terminal, or the stream, up to date.
    virtual void flush() = 0;
    // The terminal showing the output was resized or resumed: the next
    // flush shows all of it again, on a terminal of the size given (0 when
    // its size could not be read: the size known before).
    virtual void repaint(int terminalColumns, int terminalRows) = 0;
    // At exit, after the last output.
    virtual void releaseScreen() = 0;

protected:
    static constexpr std::uint8_t carriageReturn = 13;

private:
    // The display form being printed: kept here rather than in printSingle's
    // frame, so that printSingle hands it on with a jump and needs no frame
    // of its own.
    NumberText number_;
};

// The stream bytes of a block: each line and CR LF, then the last item.
constexpr std::size_t blockStreamSize(std::span<const std::string_view> lines, std::string_view last = {})
{
    std::size_t size = last.size();
    for (std::string_view line : lines) size += line.size() + streamLineEnd.size();
    return size;
}

// A block of constant print items with its stream bytes joined when the
// program is built:
//     constexpr std::string_view lines[] = {...};
//     constexpr ConstantBlock<blockStreamSize(lines)> block{lines};
template <std::size_t StreamSize>
class ConstantBlock {
public:
    constexpr ConstantBlock(std::span<const std::string_view> lines, std::string_view last = {})
        : lines_(lines), last_(last)
    {
        // Not a constant expression, so the block does not compile: the
        // size given is not the block's, the block has no line to end, or a
        // text holds a carriage return, which would end a line inside it.
        if (blockStreamSize(lines, last) != StreamSize || lines.empty()) throw "not a block of constant lines";
        std::size_t at = 0;
        auto add = [&](std::string_view text) {
            for (char c : text) bytes_[at++] = c;
        };
        for (std::string_view line : lines) {
            if (line.find('\r') != std::string_view::npos) throw "a carriage return inside a constant line";
            add(line);
            add(streamLineEnd);
        }
        if (last.find('\r') != std::string_view::npos) throw "a carriage return inside a constant line";
        add(last);
    }
    constexpr operator TextBlock() const { return {lines_, last_, std::string_view(bytes_, StreamSize)}; }

private:
    std::span<const std::string_view> lines_;
    std::string_view last_;
    char bytes_[StreamSize]{};
};

}  // namespace kelvaro
