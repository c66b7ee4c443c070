#include "dialogue/dialogue.h"

#include <string_view>

#include "arithmetic/arithmetic.h"
#include "console/error_numbers.h"
#include "console/input_statement.h"
#include "console/run_time_error.h"
#include "dialogue/failing_places.h"

namespace kelvaro {

namespace {

// The title screen, line by line after the clearing, up to the first
// question. The empty strings are blank lines.
constexpr std::string_view titleHead[] = {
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
    "             past HIGHs and LOWs. ",
    "",
    "  Enter name or symbol of stock",
};
constexpr std::string_view askPresentValue[] = {"  Enter present value of this stock"};
constexpr std::string_view askHigh[] = {"  5 year HIGH "};
constexpr std::string_view askLow[] = {"  5 year LOW  "};

// The report screen: the blank lines before the name line, then the
// constant items between the values, each block up to the next value.
constexpr std::string_view reportHead[] = {"", "", ""};
constexpr std::string_view sellingFor = " is, at this time, selling for";
constexpr std::string_view beforeFigure1[] = {"", ""};
constexpr std::string_view figure1LeadIn = "                          (1)  ";
constexpr std::string_view figure1Tail[] = {"% below it's past 5 year HIGH"};
constexpr std::string_view beforeFigure2[] = {""};
constexpr std::string_view figure2LeadIn = "  and it's 5 yr. LOW is   (2)  ";
// From the text after figure 2 to the repeat question.
constexpr std::string_view reportTail[] = {
    "% below it's present value",
    "",
    "",
    "    If both 1 and 2 are low, stock is very STABLE",
    "    If both 1 and 2 are high, stock has great fluctuations",
    "    If 1 is a low percentage, now could be a good time to SELL",
    "    If 2 is a low percentage, now could be a good time to BUY",
    "",
    "",
    "  These figures are only mathamatical calculations, and are to be used only",
    "as such. Buying and selling depends on programs like this, plus much more  ",
    "investigation and work. The human element is a large factor in stock trading.",
    "I assume no responsibility for your portfolio. I do wish you the best of luck",
    "on Wall Street.... Tobrenik",
    "",
    "                         Please use the print screen key to print this screen",
    "                         Do you want to figure another stock  (Y/N) ?",
};

// The constant lines as blocks: a batch run writes each one's bytes at once.
constexpr ConstantBlock<blockStreamSize(titleHead)> titleBlock{titleHead};
constexpr ConstantBlock<blockStreamSize(reportHead)> reportHeadBlock{reportHead};
constexpr ConstantBlock<blockStreamSize(beforeFigure1, figure1LeadIn)> figure1Block{beforeFigure1, figure1LeadIn};
constexpr ConstantBlock<blockStreamSize(beforeFigure2, figure2LeadIn)> figure2Block{beforeFigure2, figure2LeadIn};
constexpr ConstantBlock<blockStreamSize(reportTail)> reportTailBlock{reportTail};
// The questions' lines, and the line after figure 1, each a block of one.
constexpr ConstantBlock<blockStreamSize(askPresentValue)> askPresentValueBlock{askPresentValue};
constexpr ConstantBlock<blockStreamSize(askHigh)> askHighBlock{askHigh};
constexpr ConstantBlock<blockStreamSize(askLow)> askLowBlock{askLow};
constexpr ConstantBlock<blockStreamSize(figure1Tail)> figure1TailBlock{figure1Tail};

class Pass {
public:
    Pass(Console& console, DialogueVariables& v) : console_(console), screen_(console.output), v_(v) {}

    void titleScreen()
    {
        screen_.clearScreen();
        screen_.printBlock(titleBlock);
        ask(v_.stockName, placeAfterNameInput);
        screen_.printBlock(askPresentValueBlock);
        ask(v_.presentValue, placeAfterPresentValueInput);
        screen_.printBlock(askHighBlock);
        ask(v_.fiveYearHigh, placeAfterHighInput);
        screen_.printBlock(askLowBlock);
        ask(v_.fiveYearLow, placeAfterLowInput);
    }

    void reportScreen()
    {
        screen_.clearScreen();
        screen_.printBlock(reportHeadBlock);
        v_.figure1 = figure(v_.presentValue, v_.fiveYearHigh, placeFigure1Division, placeFigure1Store);
        screen_.printText(v_.stockName, Separator::semicolon);
        screen_.printText(sellingFor, Separator::semicolon);
        screen_.printSingle(v_.presentValue, Separator::endOfLine);
        screen_.printBlock(figure1Block);
        screen_.printSingle(v_.figure1, Separator::semicolon);
        screen_.printBlock(figure1TailBlock);
        v_.figure2 = figure(v_.fiveYearLow, v_.presentValue, placeFigure2Division, placeFigure2Store);
        screen_.printBlock(figure2Block);
        screen_.printSingle(v_.figure2, Separator::semicolon);
        screen_.printBlock(reportTailBlock);
        ask(v_.repeatAnswer, placeAfterRepeatInput);
    }

    bool anotherStock() const { return textEquals(v_.repeatAnswer, "Y") || textEquals(v_.repeatAnswer, "y"); }

private:
    // An error raised inside the input statement (the end of redirected
    // input) names the place just after the statement.
    template <typename Target>
    void ask(Target& target, std::uint16_t placeAfter)
    {
        try {
            inputStatement(console_, "", target);
        } catch (RunTimeError& error) {
            error.offset = placeAfter;
            throw;
        }
    }

    // 100 - (x * 100) / y; a fault ends the program at the division or at
    // the store into the single, before anything further is written.
    static float figure(float x, float y, std::uint16_t divisionPlace, std::uint16_t storePlace)
    {
        const FigureOutcome outcome = computeFigure(x, y);
        if (outcome.fault != FigureFault::none)
            throw RunTimeError{errorNumberOf(outcome.fault),
                               outcome.failedAt == FigureStep::division ? divisionPlace : storePlace};
        return outcome.value;
    }

    Console& console_;
    ConsoleOutput& screen_;
    DialogueVariables& v_;
};

}  // namespace

void runDialogue(Console& console, DialogueVariables& variables)
{
    Pass pass(console, variables);
    do {
        pass.titleScreen();
        pass.reportScreen();
    } while (pass.anotherStock());
}

}  // namespace kelvaro
