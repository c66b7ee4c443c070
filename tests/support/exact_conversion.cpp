#include "support/exact_conversion.h"

#include "support/exact_rational.h"

namespace kelvaro::exact {

namespace {

// 10^4933 is beyond the 64-bit format: P overflows there, so a positive power
// overflows and a negative one divides by it down to zero.
constexpr std::int64_t powerBeyondExtended = 4933;

}  // namespace

DecimalSingle decimalToSingle(std::uint64_t digits, std::int32_t power)
{
    DecimalSingle result;
    const std::int64_t n = power < 0 ? -std::int64_t{power} : power;
    if (digits == 0) return result;
    if (n >= powerBeyondExtended) {
        result.overflow = power > 0;
        return result;
    }
    const Rational p = exactValue(roundToExtended(exactPowerOfTen(static_cast<std::uint32_t>(n))).value);
    const Rational typed = exactInteger(digits);
    const ReferenceRounding<ExtendedFloat> x = roundToExtended(power >= 0 ? typed * p : typed / p);
    if (x.overflow) {
        result.overflow = true;
        return result;
    }
    const ReferenceRounding<double> wide = roundToDouble(exactValue(x.value));
    if (wide.overflow) {
        result.overflow = true;
        return result;
    }
    const ReferenceRounding<float> single = roundToSingle(exactValue(wide.value));
    result.overflow = single.overflow;
    if (!single.overflow) result.value = single.value;
    return result;
}

}  // namespace kelvaro::exact
