#include "console/console_output.h"

namespace kelvaro {

namespace {

// Out of line: only here is there a call to come back from.
[[gnu::noinline]] void printAnySingle(ConsoleOutput& output, NumberText& number, float value, Separator separator)
{
    formatAnySingle(value, number);
    output.printText(number.displayForm(), separator);
}

}  // namespace

void ConsoleOutput::printSingle(float value, Separator separator)
{
    if (formatWholeNumber(value, number_)) {
        printText(number_.displayForm(), separator);
        return;
    }
    printAnySingle(*this, number_, value, separator);
}

void ConsoleOutput::printBlock(const TextBlock& block)
{
    for (std::string_view line : block.lines) printText(line, Separator::endOfLine);
    if (!block.last.empty()) printText(block.last, Separator::semicolon);
}

}  // namespace kelvaro
