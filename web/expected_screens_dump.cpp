// The screens the pseudo-terminal tests expect, as JSON, for the browser
// tests to compare the page's terminal with, cell by cell.
#include <cstdio>
#include <string>
#include <vector>

#include "support/expected_screens.h"

namespace {

void printLines(const char* name, const std::vector<std::string>& lines, bool last)
{
    std::printf("  \"%s\": [", name);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::printf("%s\"", i == 0 ? "" : ", ");
        for (char c : lines[i]) {
            if (c == '"' || c == '\\') std::printf("\\%c", c);
            else std::printf("%c", c);
        }
        std::printf("\"");
    }
    std::printf("]%s\n", last ? "" : ",");
}

}  // namespace

int main()
{
    using namespace kelvaro::test;
    std::printf("{\n");
    printLines("title", titleScreenLines(), false);
    printLines("acmeReport", acmeReportLines(), false);
    printLines("divisionByZero", divisionByZeroReportLines(), true);
    std::printf("}\n");
    return 0;
}
