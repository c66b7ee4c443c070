#pragma once
// The stock comparison dialogue: the loop of passes.
#include <string>

#include "console/console.h"

namespace kelvaro {

// The dialogue's seven variables. They live for the whole run; every pass
// assigns each of them before reading it.
struct DialogueVariables {
    std::string stockName;
    float presentValue = 0;
    float fiveYearHigh = 0;
    float fiveYearLow = 0;
    float figure1 = 0;
    float figure2 = 0;
    std::string repeatAnswer;
};

// Runs passes until the user declines another; returning is the normal end.
// A failure leaves by a RunTimeError, BreakRequested or TerminalGone.
void runDialogue(Console& console, DialogueVariables& variables);

}  // namespace kelvaro
