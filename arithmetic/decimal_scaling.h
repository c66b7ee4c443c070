#pragma once
// The value of a typed decimal number in the arithmetic chosen at start-up
// (arithmetic.h): digits times a power of ten, rounded as the x87 rounds.
#include <cstdint>
#include <optional>

namespace kelvaro {

class ExtendedArithmetic;

// The value of a typed decimal number: digits (at most 18 of them, so exact)
// times ten to the power, rounded once to 64 bits, then to double, then to
// single, ties to even each time. Any power works; the sign is the caller's.
struct ScaledSingle {
    float value = 0;
    bool overflow = false;  // the value reached the double or the single limit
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

// The same in a given arithmetic rather than the selected one.
ScaledSingle scaleDecimal(const ExtendedArithmetic& arithmetic, std::uint64_t digits, std::int32_t power);

}  // namespace kelvaro
