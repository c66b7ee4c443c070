// The value of a typed decimal number, as the arithmetic chosen at start-up
// gives it: most of them by integers alone, to the same bits, the rest by
// the extended arithmetic's multiply or divide.
#include "arithmetic/decimal_scaling.h"

#include <bit>
#include <cstdint>
#include <optional>

#include "arithmetic/arithmetic.h"
#include "arithmetic/extended_float.h"
#include "arithmetic/uint128.h"

namespace kelvaro {

ScaledSingle scaleDecimal(const ExtendedArithmetic& arithmetic, std::uint64_t digits, std::int32_t power)
{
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

namespace {

// Rounds m (not zero) to its top `bits` significant bits, to nearest with
// ties to even; returns the rounded significand and adds the bits dropped to
// the exponent of its last place.
std::uint64_t roundToBits(std::uint64_t m, int bits, int& exponent)
{
    const int length = 64 - __builtin_clzll(m);
    if (length <= bits) return m;
    const int drop = length - bits;
    const std::uint64_t kept = m >> drop;
    const std::uint64_t rest = m & ((std::uint64_t{1} << drop) - 1);
    const std::uint64_t half = std::uint64_t{1} << (drop - 1);
    exponent += drop;
    return kept + ((rest > half || (rest == half && (kept & 1) != 0)) ? 1 : 0);
}

// m (at most 2^64) rounded to double and then to single, ties to even both
// times; the exponent of its last place follows the bits dropped.
std::uint64_t toSingleBits(std::uint64_t m, int& exponent)
{
    return roundToBits(roundToBits(m, 53, exponent), 24, exponent);
}

// A significand already rounded to 24 bits (at most 2^24, so exact as a
// float) times 2^exponent. The scale is a power of two with its exponent well
// inside the normal range (the values here lie between about 2^-63 and
// 2^128), so the product is exact too.
float singleFromRounded(std::uint64_t asSingle, int exponent)
{
    const float scale = std::bit_cast<float>(static_cast<std::uint32_t>(exponent + 127) << 23);
    return static_cast<float>(asSingle) * scale;
}

// m * 2^exponent, already rounded to 64 bits, rounded to double and then to
// single. Only for values far inside the single's normal range, where
// neither rounding can overflow or go subnormal.
float doubleThenSingle(std::uint64_t m, int exponent)
{
    const std::uint64_t asSingle = toSingleBits(m, exponent);
    return singleFromRounded(asSingle, exponent);
}

// Up to this power the product of 18 digits and the power of ten stays far
// below the double's limit, so only the single can overflow.
constexpr std::int32_t maxPowerByIntegers = 270;

// digits * 10^power as the extended multiply gives it: both significands
// exact in 64 bits (the power as the table holds it, already rounded to 64
// bits), their product of 128 bits rounded once to 64; then to double and to
// single, where a value at or above 2^128 - 2^103 overflows.
float multipliedByPowerOfTen(std::uint64_t digits, std::int32_t power, bool& overflow)
{
    const ExtendedFloat scale = extendedPowerOfTen(static_cast<std::uint32_t>(power));
    const int lead = __builtin_clzll(digits);
    const Uint128 product = static_cast<Uint128>(digits << lead) * scale.significand;
    const auto top = static_cast<std::uint64_t>(product >> 64);  // at least 2^62
    const int drop = 128 - __builtin_clzll(top) - 64;            // 63 or 64
    std::uint64_t kept = static_cast<std::uint64_t>(product >> drop);
    const Uint128 rest = product & ((Uint128{1} << drop) - 1);
    const Uint128 half = Uint128{1} << (drop - 1);
    int exponent = drop - lead + (scale.biasedExponent() - ExtendedFloat::exponentBias - 63);
    if ((rest > half || (rest == half && (kept & 1) != 0)) && ++kept == 0) {  // carried out of 64 bits
        kept = std::uint64_t{1} << 63;
        ++exponent;
    }
    const std::uint64_t asSingle = toSingleBits(kept, exponent);
    overflow = 64 - __builtin_clzll(asSingle) + exponent > 128;
    return overflow ? 0 : singleFromRounded(asSingle, exponent);
}

constexpr std::uint64_t powerOfTen(int n)
{
    std::uint64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// The integer way: true with the value and the overflow flag where it
// answers.
bool scaleByIntegers(std::uint64_t digits, std::int32_t power, float& value, bool& overflow)
{
    overflow = false;
    if (digits == 0) {
        value = 0;
        return true;
    }
    if (power < -19 || power > maxPowerByIntegers) return false;
    if (power >= 0) {
        if (power <= 19) {
            const std::uint64_t scale = powerOfTen(power);
            // The product is an integer of at most 64 bits: exact.
            if (std::uint64_t product; !__builtin_mul_overflow(digits, scale, &product)) {
                value = doubleThenSingle(product, 0);
                return true;
            }
        }
        value = multipliedByPowerOfTen(digits, power, overflow);
        return true;
    }
    // The quotient to 64 significant bits, rounded once. The digits are
    // moved up by as many places as put their top bit at the scale's, and
    // one fewer if they are then not below it: then digits * 2^shift lies
    // between scale * 2^63 and scale * 2^64, and one division gives a
    // quotient of exactly 64 bits and the remainder that rounds it.
    const std::uint64_t scale = powerOfTen(-power);
    int shift = 64 + __builtin_clzll(digits) - __builtin_clzll(scale);
    if (high64(static_cast<Uint128>(digits) << shift) >= scale) --shift;
    std::uint64_t remainder;
    std::uint64_t kept = divideTo64(static_cast<Uint128>(digits) << shift, scale, remainder);
    int exponent = -shift;
    // Twice the remainder against the scale, compared without leaving 64 bits.
    const bool up = remainder > scale - remainder || (remainder == scale - remainder && (kept & 1) != 0);
    if (up && ++kept == 0) {  // carried out of 64 bits
        kept = std::uint64_t{1} << 63;
        ++exponent;
    }
    value = doubleThenSingle(kept, exponent);
    return true;
}

}  // namespace

std::optional<ScaledSingle> scaleDecimalByIntegers(std::uint64_t digits, std::int32_t power)
{
    ScaledSingle scaled;
    if (!scaleByIntegers(digits, power, scaled.value, scaled.overflow)) return std::nullopt;
    return scaled;
}

namespace {

// Most typed numbers are a few digits with a few places: their value is
// found with integers alone, to the same bits as the extended arithmetic
// gives, and the rest take the extended arithmetic's way.
[[gnu::noinline]] float scaledByEitherWay(std::uint64_t digits, std::int32_t power, bool& overflow)
{
    float value;
    if (scaleByIntegers(digits, power, value, overflow)) return value;
    const ScaledSingle scaled = scaleDecimal(selectedArithmetic(), digits, power);
    overflow = scaled.overflow;
    return scaled.value;
}

}  // namespace

float scaledDecimalValue(std::uint64_t digits, std::int32_t power, bool& overflow)
{
    // A whole number of up to 24 bits, the commonest answer, is a single as
    // it stands: both roundings keep it.
    if (power == 0 && digits <= std::uint64_t{1} << 24) {
        overflow = false;
        return static_cast<float>(digits);
    }
    return scaledByEitherWay(digits, power, overflow);
}

}  // namespace kelvaro
