#include "console/console_output.h"

#include <cstring>

#include "console/number_display.h"

namespace kelvaro {

void ConsoleOutput::printSingle(float value, Separator separator)
{
    const NumberText number = formatSingle(value);
    char displayForm[sizeof number.chars + 1];
    std::memcpy(displayForm, number.chars, static_cast<std::size_t>(number.length));
    displayForm[number.length] = ' ';  // the display form ends in one blank
    printText(std::string_view(displayForm, static_cast<std::size_t>(number.length) + 1), separator);
}

void ConsoleOutput::printBlock(const TextBlock& block)
{
    for (std::string_view line : block.lines) printText(line, Separator::endOfLine);
    if (!block.last.empty()) printText(block.last, Separator::semicolon);
}

}  // namespace kelvaro
