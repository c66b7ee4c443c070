// The figures, evaluated in the arithmetic chosen at start-up: the x87
// where there is one, unless NO87 asks for the program's own.
#include "arithmetic/arithmetic.h"


#include "arithmetic/extended_float.h"

namespace kelvaro {
namespace {

bool softwareChosen = false;

// Invalid operation decides over division by zero when an operation raises both.
FigureFault figureFaultOf(unsigned faults)
{
    if ((faults & extended_fault::invalidOperation) != 0) return FigureFault::invalidOperation;
    if ((faults & extended_fault::divisionByZero) != 0) return FigureFault::divisionByZero;
    return FigureFault::overflow;
}

}  // namespace

const ExtendedArithmetic& selectedArithmetic()
{
    // Asked for once: the processor does not change.
    static const ExtendedArithmetic* const hardware = hardwareExtendedArithmetic();
    return softwareChosen || hardware == nullptr ? softwareExtendedArithmetic() : *hardware;
}

void useSoftwareArithmetic() { softwareChosen = true; }

bool softwareArithmeticInUse() { return &selectedArithmetic() == &softwareExtendedArithmetic(); }

void resetArithmetic() { selectedArithmetic().reset(); }

FigureOutcome computeFigure(const ExtendedArithmetic& arithmetic, float x, float y)
{
    const FigureEvaluation figure = arithmetic.figure(x, y);
    if (figure.divisionFaults != 0) return {0, figureFaultOf(figure.divisionFaults), FigureStep::division};
    if (figure.storeFaults != 0) return {0, figureFaultOf(figure.storeFaults), FigureStep::store};
    return {figure.value, FigureFault::none, FigureStep::none};
}

FigureOutcome computeFigure(float x, float y) { return computeFigure(selectedArithmetic(), x, y); }

}  // namespace kelvaro
