#pragma once
// The screen operations as the dialogue, the input statement and the reports
// call them. Standard output is either the screen model shown on a terminal
// (Screen) or a byte stream (StreamOutput); both keep their own position and
// do each operation in their own way.
#include <cstddef>
#include <cstdint>
#include <string_view>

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
    // flush shows all of it again.
    virtual void repaint() = 0;
    // At exit, after the last output.
    virtual void releaseScreen() = 0;

protected:
    static constexpr std::uint8_t carriageReturn = 13;
};

}  // namespace kelvaro
