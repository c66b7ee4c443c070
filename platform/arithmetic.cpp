// The figures and the value of a typed number, evaluated in the arithmetic
// chosen at start-up: the x87 where there is one, unless NO87 asks for the
// program's own.
#include "platform/arithmetic.h"

#include "platform/extended_float.h"

namespace kelvaro {
namespace {

bool softwareChosen = false;

const ExtendedArithmetic& selectedArithmetic() {
    const ExtendedArithmetic* hardware = hardwareExtendedArithmetic();
    return softwareChosen || hardware == nullptr ? softwareExtendedArithmetic() : *hardware;
}

// Invalid operation decides over division by zero when an operation raises both.
int errorNumberFor(unsigned faults) {
    if ((faults & extended_fault::invalidOperation) != 0) return overflowErrorNumber;
    if ((faults & extended_fault::divisionByZero) != 0) return divisionByZeroErrorNumber;
    return overflowErrorNumber;
}

}  // namespace

void useSoftwareArithmetic() { softwareChosen = true; }

bool softwareArithmeticInUse() { return &selectedArithmetic() == &softwareExtendedArithmetic(); }

void resetArithmetic() { selectedArithmetic().reset(); }

FigureOutcome computeFigure(const ExtendedArithmetic& arithmetic, float x, float y) {
    const ExtendedFloat hundred = arithmetic.widen(100.0f);
    // The product of a single and 100 is exact and the difference of 100 and a
    // quotient of singles stays far inside the extended range, so that only
    // the division and the store can fault; the product belongs to the
    // division's place and the difference to the store's.
    const auto product = arithmetic.multiply(arithmetic.widen(x), hundred);
    const auto quotient = arithmetic.divide(product.value, arithmetic.widen(y));
    if (const unsigned faults = product.faults | quotient.faults; faults != 0)
        return {0, errorNumberFor(faults), FigureStep::division};
    const auto difference = arithmetic.subtract(hundred, quotient.value);
    const auto stored = arithmetic.toSingle(difference.value);
    if (const unsigned faults = difference.faults | stored.faults; faults != 0)
        return {0, errorNumberFor(faults), FigureStep::store};
    return {stored.value, 0, FigureStep::none};
}

FigureOutcome computeFigure(float x, float y) { return computeFigure(selectedArithmetic(), x, y); }

ScaledSingle scaleDecimal(const ExtendedArithmetic& arithmetic, std::uint64_t digits, std::int32_t power) {
    if (digits == 0) return {};
    // Beyond the powers of ten the extended format holds, the digits no longer
    // matter: at least 10^4933 overflows, and at most 2^64 / 10^4933 rounds
    // to zero in the double already.
    const auto limit = static_cast<std::int32_t>(maxExtendedPowerOfTen);
    if (power > limit) return {0, true};
    if (power < -limit) return {};
    const ExtendedFloat significant = extendedFromInteger(digits);
    const ExtendedFloat scale = extendedPowerOfTen(static_cast<std::uint32_t>(power < 0 ? -power : power));
    const auto value = power >= 0 ? arithmetic.multiply(significant, scale) : arithmetic.divide(significant, scale);
    if (value.faults != 0) return {0, true};
    const auto asDouble = arithmetic.toDouble(value.value);
    if (asDouble.faults != 0) return {0, true};
    const auto asSingle = arithmetic.toSingle(arithmetic.widen(asDouble.value));
    if (asSingle.faults != 0) return {0, true};
    return {asSingle.value, false};
}

ScaledSingle scaleDecimal(std::uint64_t digits, std::int32_t power) {
    return scaleDecimal(selectedArithmetic(), digits, power);
}

}  // namespace kelvaro
