#pragma once
// The arithmetic environment: double-extended evaluation with invalid
// operation, division by zero and overflow trapped, on the x87 where there is
// one and in the program's own software arithmetic of the same format
// otherwise. These are the operations the console and the dialogue use; the
// extended type itself is in extended_float.h.
#include <cstdint>
#include <optional>

#include "arithmetic/error_numbers.h"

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

struct FigureOutcome {
    float value = 0;      // the stored single, when errorNumber is 0
    int errorNumber = 0;  // 0, overflowErrorNumber or divisionByZeroErrorNumber
    FigureStep failedAt = FigureStep::none;
};

// 100 - (x * 100) / y by the five steps: widen, multiply, divide (rounded to
// 64 bits), subtract from 100 (rounded to 64 bits), store into a single.
FigureOutcome computeFigure(float x, float y);

// The value of a typed decimal number: digits (at most 18 of them, so exact)
// times ten to the power, rounded once to 64 bits, then to double, then to
// single, ties to even each time. Any power works; the sign is the caller's.
struct ScaledSingle {
    float value = 0;
    bool overflow = false;  // the value reached the double or the single limit: overflowErrorNumber
};
// The value, and overflow through the flag: the form that reading a typed
// number uses.
float scaledDecimalValue(std::uint64_t digits, std::int32_t power, bool& overflow);
inline ScaledSingle scaleDecimal(std::uint64_t digits, std::int32_t power)
{
    ScaledSingle scaled;
    scaled.value = scaledDecimalValue(digits, power, scaled.overflow);
    return scaled;
}
// The same value, to the same bits, found with integers alone, for the
// powers where that is quick: -19 to 270, where neither the double can
// overflow nor the single go subnormal; nothing otherwise.
std::optional<ScaledSingle> scaleDecimalByIntegers(std::uint64_t digits, std::int32_t power);

// The same two in a given arithmetic rather than the selected one.
FigureOutcome computeFigure(const ExtendedArithmetic& arithmetic, float x, float y);
ScaledSingle scaleDecimal(const ExtendedArithmetic& arithmetic, std::uint64_t digits, std::int32_t power);

}  // namespace kelvaro
