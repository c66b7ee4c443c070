#pragma once
// The arithmetic environment: double-extended evaluation with invalid
// operation, division by zero and overflow trapped, on the x87 where there is
// one and in the program's own software arithmetic of the same format
// otherwise. These are the operations the dialogue uses; the value of a
// typed number is in decimal_scaling.h, the extended type itself in
// extended_float.h.

namespace kelvaro {

class ExtendedArithmetic;

// Chooses the software arithmetic even where the x87 exists (NO87).
void useSoftwareArithmetic();
// True while the software arithmetic is in use.
bool softwareArithmeticInUse();
// The start-up state: no operands and no exception flags left, environment loaded.
void resetArithmetic();

// Where a figure's evaluation failed.
enum class FigureStep { none, division, store };

// What made a figure's evaluation fail; an invalid operation decides over a
// division by zero when one step raises both.
enum class FigureFault { none, invalidOperation, divisionByZero, overflow };

struct FigureOutcome {
    float value = 0;  // the stored single, when there is no fault
    FigureFault fault = FigureFault::none;
    FigureStep failedAt = FigureStep::none;
};

// 100 - (x * 100) / y by the five steps: widen, multiply, divide (rounded to
// 64 bits), subtract from 100 (rounded to 64 bits), store into a single.
FigureOutcome computeFigure(float x, float y);

// The same in a given arithmetic rather than the selected one.
FigureOutcome computeFigure(const ExtendedArithmetic& arithmetic, float x, float y);

// The arithmetic chosen at start-up: the x87 where there is one, unless
// useSoftwareArithmetic was called.
const ExtendedArithmetic& selectedArithmetic();

}  // namespace kelvaro
