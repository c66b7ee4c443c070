#include "console/console_output.h"

#include "console/number_display.h"

namespace kelvaro {

void ConsoleOutput::printSingle(float value, Separator separator)
{
    printText(formatSingle(value).displayForm(), separator);
}

void ConsoleOutput::printBlock(const TextBlock& block)
{
    for (std::string_view line : block.lines) printText(line, Separator::endOfLine);
    if (!block.last.empty()) printText(block.last, Separator::semicolon);
}

}  // namespace kelvaro
