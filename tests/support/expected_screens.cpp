/*
 * Builds the rows of text a screen is expected to show, one string per row and an empty string for
 * a blank row. Fixed screens are function-local statics handed out by reference; those that depend
 * on a test's values are assembled anew and returned by value. The report takes its two figure
 * rows from the figure-line functions, and the ACME report is that same report with its arguments
 * filled in, so a change of wording reaches both.
 */
#include "support/expected_screens.h"

namespace kelvaro::test {

const std::vector<std::string>& titleScreenLines()
{
    static const std::vector<std::string> lines = {
        "",
        "",
        "",
        "",
        "                  Kelvaro",
        "",
        "",
        "                                           Kelvaro, version 1.0",
        "                                           Compares a stock with its",
        "                                           past five-year HIGH and LOW.",
        "                                           Answer each question at the ?",
        "",
        "",
        "             Compare your favorite stocks with their",
        "             past HIGHs and LOWs.",
        "",
        "  Enter name or symbol of stock",
    };
    return lines;
}

std::vector<std::string> titleAnswerLines(const std::string& name, const std::string& presentValue,
                                          const std::string& high, const std::string& low)
{
    return {
        "? " + name,         "  Enter present value of this stock",
        "? " + presentValue, "  5 year HIGH",
        "? " + high,         "  5 year LOW",
        "? " + low,
    };
}

std::string figure1Line(const std::string& number)
{
    // The number goes in as given, its own leading blank included: " 20" after "(1)  " leaves
    // three blanks before the digits.
    return "                          (1)  " + number + " % below it's past 5 year HIGH";
}

std::string figure2Line(const std::string& number)
{
    return "  and it's 5 yr. LOW is   (2)  " + number + " % below it's present value";
}

std::vector<std::string> reportScreenLines(const std::string& nameLine, const std::string& figure1,
                                           const std::string& figure2)
{
    return {
        nameLine,
        "",
        "",
        figure1Line(figure1),
        "",
        figure2Line(figure2),
        "",
        "",
        "    If both 1 and 2 are low, stock is very STABLE",
        "    If both 1 and 2 are high, stock has great fluctuations",
        "    If 1 is a low percentage, now could be a good time to SELL",
        "    If 2 is a low percentage, now could be a good time to BUY",
        "",
        "",
        "  These figures are only mathamatical calculations, and are to be used only",
        "as such. Buying and selling depends on programs like this, plus much more",
        "investigation and work. The human element is a large factor in stock trading.",
        "I assume no responsibility for your portfolio. I do wish you the best of luck",
        "on Wall Street.... Tobrenik",
        "",
        "                         Please use the print screen key to print this screen",
        "                         Do you want to figure another stock  (Y/N) ?",
    };
}

std::vector<std::string> acmeReportLines()
{
    // With a price of 80, (100 - 80) / 100 gives 20 % and (80 - 20) / 80 gives 75 %.
    return reportScreenLines("ACME is, at this time, selling for 80", " 20", " 75");
}

const std::vector<std::string>& divisionByZeroReportLines()
{
    static const std::vector<std::string> lines = {
        "",
        "",
        "",
        "",
        "Division by zero in module KELVARO  at address 0C2F:00E9",
        "",
        "Hit any key to return to system",
    };
    return lines;
}

}  // namespace kelvaro::test
