// The program's own arithmetic of the double-extended format, in integers
// only, so that it gives the x87's bits on any processor. Every operation
// forms its exact result (or the exact leading bits and a sticky bit for the
// rest), then rounds it once to the destination format.
#include "arithmetic/bit_cast.h"
#include <cstdint>
#include <utility>

#include "arithmetic/extended_float.h"
#include "arithmetic/uint128.h"

namespace kelvaro {
namespace {

// Shifts right by any amount; whatever falls out is or-ed into sticky.
Uint128 shiftRightJam(Uint128 m, int shift, bool& sticky)
{
    if (shift <= 0) return m;
    if (shift >= 128) {
        sticky = sticky || m != 0;
        return 0;
    }
    sticky = sticky || (m & ((Uint128{1} << shift) - 1)) != 0;
    return m >> shift;
}

int countLeadingZeros(Uint128 m)
{
    return high64(m) != 0 ? std::countl_zero(high64(m)) : 64 + std::countl_zero(low64(m));
}

struct Format {
    int precision;    // significant bits, integer bit included
    int minExponent;  // weight of the integer bit of the smallest normal
    int maxExponent;  // weight of the integer bit of the largest finite
};
constexpr Format extendedFormat{64, 1 - ExtendedFloat::exponentBias, ExtendedFloat::exponentBias};
constexpr Format doubleFormat{53, -1022, 1023};
constexpr Format singleFormat{24, -126, 127};

// A rounded value: significand holds the format's precision bits, right
// aligned; its top bit is clear only for a subnormal (exponent is then the
// format's minimum) or a zero.
struct Rounded {
    bool negative = false;
    bool overflow = false;
    int exponent = 0;  // weight of bit precision-1
    std::uint64_t significand = 0;
};

// Rounds (m + sticky) * 2^(exponent - 127) to the format, to nearest with ties
// to even; m has its top bit set. A value below the normal range is first
// shifted to the subnormal position, so that it is rounded only once.
Rounded roundToFormat(bool negative, Uint128 m, bool sticky, int exponent, Format format)
{
    if (exponent < format.minExponent) {
        m = shiftRightJam(m, format.minExponent - exponent, sticky);
        exponent = format.minExponent;
    }
    const std::uint64_t hi = high64(m), lo = low64(m);
    const int dropped = 64 - format.precision;
    std::uint64_t kept;
    bool roundBit;
    bool below;
    if (dropped == 0) {
        kept = hi;
        roundBit = (lo >> 63) != 0;
        below = (lo << 1) != 0 || sticky;
    } else {
        kept = hi >> dropped;
        roundBit = ((hi >> (dropped - 1)) & 1u) != 0;
        below = (hi & ((std::uint64_t{1} << (dropped - 1)) - 1)) != 0 || lo != 0 || sticky;
    }
    if (roundBit && (below || (kept & 1u) != 0)) {
        ++kept;
        const bool carriedOut = dropped == 0 ? kept == 0 : kept == (std::uint64_t{1} << format.precision);
        if (carriedOut) {
            kept = std::uint64_t{1} << (format.precision - 1);
            ++exponent;
        }
    }
    Rounded result{negative, false, exponent, kept};
    if (kept != 0 && exponent > format.maxExponent) result.overflow = true;
    return result;
}

const std::uint16_t signBit = 0x8000;

ExtendedFloat signedZero(bool negative) { return {0, negative ? signBit : std::uint16_t{0}}; }

ExtendedFloat infinity(bool negative)
{
    return {std::uint64_t{1} << 63,
            static_cast<std::uint16_t>(ExtendedFloat::maxBiasedExponent | (negative ? signBit : 0))};
}

// The x87's default NaN, delivered by an invalid operation.
const ExtendedFloat indefinite{0xC000000000000000u, 0xFFFF};

ExtendedFloat encodeExtended(const Rounded& r)
{
    if (r.overflow) return infinity(r.negative);
    if (r.significand == 0) return signedZero(r.negative);
    const bool normal = (r.significand >> 63) != 0;
    const int biased = normal ? r.exponent + ExtendedFloat::exponentBias : 0;
    return {r.significand, static_cast<std::uint16_t>(biased | (r.negative ? signBit : 0))};
}

double encodeDouble(const Rounded& r)
{
    std::uint64_t bits = r.negative ? std::uint64_t{1} << 63 : 0;
    if (r.overflow) {
        bits |= std::uint64_t{0x7FF} << 52;
    } else if (r.significand != 0) {
        const bool normal = (r.significand >> 52) != 0;
        const std::uint64_t biased = normal ? static_cast<std::uint64_t>(r.exponent + 1023) : 0;
        bits |= (biased << 52) | (r.significand & ((std::uint64_t{1} << 52) - 1));
    }
    return bitCast<double>(bits);
}

float encodeSingle(const Rounded& r)
{
    std::uint32_t bits = r.negative ? 0x80000000u : 0;
    if (r.overflow) {
        bits |= 0x7F800000u;
    } else if (r.significand != 0) {
        const bool normal = (r.significand >> 23) != 0;
        const std::uint32_t biased = normal ? static_cast<std::uint32_t>(r.exponent + 127) : 0;
        bits |= (biased << 23) | (static_cast<std::uint32_t>(r.significand) & 0x7FFFFFu);
    }
    return bitCast<float>(bits);
}

// The exact value m * 2^lsbWeight, m not zero, which fits the format as it is.
ExtendedFloat packExact(bool negative, std::uint64_t m, int lsbWeight)
{
    const int leading = std::countl_zero(m);
    const int biased = lsbWeight + 63 - leading + ExtendedFloat::exponentBias;
    return {m << leading, static_cast<std::uint16_t>(biased | (negative ? signBit : 0))};
}

enum class Kind { zero, finite, infinity, nan, unsupported };

// A finite non-zero operand: magnitude = significand * 2^(exponent - 63), the
// significand normalized (top bit set).
struct Unpacked {
    Kind kind = Kind::zero;
    bool negative = false;
    int exponent = 0;
    std::uint64_t significand = 0;
};

Unpacked unpack(ExtendedFloat x)
{
    Unpacked u;
    u.negative = x.negative();
    const int biased = x.biasedExponent();
    const bool integerBit = (x.significand >> 63) != 0;
    if (biased == ExtendedFloat::maxBiasedExponent) {
        if (!integerBit)
            u.kind = Kind::unsupported;
        else
            u.kind = (x.significand << 1) == 0 ? Kind::infinity : Kind::nan;
        return u;
    }
    if (biased == 0) {
        if (x.significand == 0) return u;
        // A subnormal (or pseudo-denormal) has the weight of the smallest normal.
        const int leading = std::countl_zero(x.significand);
        u.kind = Kind::finite;
        u.significand = x.significand << leading;
        u.exponent = extendedFormat.minExponent - leading;
        return u;
    }
    if (!integerBit) {
        u.kind = Kind::unsupported;  // an unnormal, which the x87 refuses as invalid
        return u;
    }
    u.kind = Kind::finite;
    u.significand = x.significand;
    u.exponent = biased - ExtendedFloat::exponentBias;
    return u;
}

ExtendedFloat quieted(ExtendedFloat nan) { return {nan.significand | (std::uint64_t{1} << 62), nan.signExponent}; }

Faulted<ExtendedFloat> invalidResult() { return {indefinite, extended_fault::invalidOperation}; }

// Handles the operand kinds other than two finite values, which the program
// never produces; returns true when it has given the result.
bool nonFiniteOperands(const Unpacked& a, const Unpacked& b, ExtendedFloat ra, ExtendedFloat rb,
                       Faulted<ExtendedFloat>& result)
{
    if (a.kind == Kind::unsupported || b.kind == Kind::unsupported) {
        result = invalidResult();
        return true;
    }
    if (a.kind == Kind::nan) {
        result = {quieted(ra), 0};
        return true;
    }
    if (b.kind == Kind::nan) {
        result = {quieted(rb), 0};
        return true;
    }
    return false;
}

Faulted<ExtendedFloat> fromRounded(const Rounded& r)
{
    return {encodeExtended(r), r.overflow ? extended_fault::overflow : 0u};
}

Faulted<ExtendedFloat> multiplyValues(ExtendedFloat ra, ExtendedFloat rb)
{
    const Unpacked a = unpack(ra), b = unpack(rb);
    Faulted<ExtendedFloat> special;
    if (nonFiniteOperands(a, b, ra, rb, special)) return special;
    const bool negative = a.negative != b.negative;
    if (a.kind == Kind::infinity || b.kind == Kind::infinity) {
        if (a.kind == Kind::zero || b.kind == Kind::zero) return invalidResult();
        return {infinity(negative), 0};
    }
    if (a.kind == Kind::zero || b.kind == Kind::zero) return {signedZero(negative), 0};
    Uint128 product = static_cast<Uint128>(a.significand) * b.significand;
    int exponent = a.exponent + b.exponent + 1;
    if ((high64(product) >> 63) == 0) {
        product <<= 1;
        --exponent;
    }
    return fromRounded(roundToFormat(negative, product, false, exponent, extendedFormat));
}

Faulted<ExtendedFloat> divideValues(ExtendedFloat ra, ExtendedFloat rb)
{
    const Unpacked a = unpack(ra), b = unpack(rb);
    Faulted<ExtendedFloat> special;
    if (nonFiniteOperands(a, b, ra, rb, special)) return special;
    const bool negative = a.negative != b.negative;
    if (a.kind == Kind::infinity) {
        if (b.kind == Kind::infinity) return invalidResult();
        return {infinity(negative), 0};
    }
    if (b.kind == Kind::infinity) return {signedZero(negative), 0};
    if (b.kind == Kind::zero) {
        if (a.kind == Kind::zero) return invalidResult();
        return {infinity(negative), extended_fault::divisionByZero};
    }
    if (a.kind == Kind::zero) return {signedZero(negative), 0};

    // The significand quotient lies in (1/2, 2). Its integer bit first; then
    // 64 further bits from the remainder, and one more for the round bit
    // when the integer bit is 0.
    const bool integerBit = a.significand >= b.significand;
    const std::uint64_t first = integerBit ? a.significand - b.significand : a.significand;
    std::uint64_t remainder;
    const std::uint64_t fraction = divideTo64(static_cast<Uint128>(first) << 64, b.significand, remainder);
    int exponent = a.exponent - b.exponent;
    Uint128 quotient;
    bool sticky;
    if (integerBit) {
        quotient = static_cast<Uint128>((std::uint64_t{1} << 63) | (fraction >> 1)) << 64 | (fraction << 63);
        sticky = remainder != 0;
    } else {
        // remainder < b: twice it against b gives the next bit.
        const bool overflowed = (remainder >> 63) != 0;
        const std::uint64_t twice = remainder << 1;
        const bool next = overflowed || twice >= b.significand;
        quotient = static_cast<Uint128>(fraction) << 64 | (next ? std::uint64_t{1} << 63 : 0);
        sticky = next ? (overflowed || twice != b.significand) : remainder != 0;
        --exponent;
    }
    return fromRounded(roundToFormat(negative, quotient, sticky, exponent, extendedFormat));
}

bool magnitudeBelow(const Unpacked& x, const Unpacked& y)
{
    return x.exponent != y.exponent ? x.exponent < y.exponent : x.significand < y.significand;
}

Faulted<ExtendedFloat> subtractValues(ExtendedFloat ra, ExtendedFloat rb)
{
    const Unpacked a = unpack(ra);
    Unpacked b = unpack(rb);
    Faulted<ExtendedFloat> special;
    if (nonFiniteOperands(a, b, ra, rb, special)) return special;
    b.negative = !b.negative;  // a - b is a + (-b)
    if (a.kind == Kind::infinity || b.kind == Kind::infinity) {
        if (a.kind == Kind::infinity && b.kind == Kind::infinity && a.negative != b.negative) return invalidResult();
        return {infinity(a.kind == Kind::infinity ? a.negative : b.negative), 0};
    }
    if (a.kind == Kind::zero && b.kind == Kind::zero) return {signedZero(a.negative && b.negative), 0};
    if (b.kind == Kind::zero) return {ra, 0};
    if (a.kind == Kind::zero) return {{rb.significand, static_cast<std::uint16_t>(rb.signExponent ^ signBit)}, 0};

    // x is the operand of the larger magnitude.
    Unpacked x = a, y = b;
    if (magnitudeBelow(x, y)) std::swap(x, y);
    bool sticky = false;
    const Uint128 xm = static_cast<Uint128>(x.significand) << 64;
    const Uint128 ym = shiftRightJam(static_cast<Uint128>(y.significand) << 64, x.exponent - y.exponent, sticky);
    int exponent = x.exponent;
    Uint128 m;
    if (x.negative == y.negative) {
        m = xm + ym;
        if (m < xm) {  // carried out of 128 bits
            sticky = sticky || (m & 1u) != 0;
            m = (m >> 1) | (Uint128{1} << 127);
            ++exponent;
        }
    } else {
        if (x.exponent == y.exponent && x.significand == y.significand)
            return {signedZero(false), 0};  // an exact zero difference is +0
        // With bits of y lost to sticky, the exact difference lies strictly
        // between xm - ym - 1 and xm - ym: take the lower and keep sticky.
        m = xm - ym - (sticky ? 1u : 0u);
        const int leading = countLeadingZeros(m);
        m <<= leading;
        exponent -= leading;
    }
    return fromRounded(roundToFormat(x.negative, m, sticky, exponent, extendedFormat));
}

// Narrowing: the same rounding into a smaller format.
template <typename T>
Faulted<T> narrow(ExtendedFloat value, Format format, T (*encode)(const Rounded&), T quietNaN)
{
    const Unpacked u = unpack(value);
    switch (u.kind) {
    case Kind::zero: {
        Rounded zero{u.negative, false, 0, 0};
        return {encode(zero), 0};
    }
    case Kind::infinity: {
        Rounded inf{u.negative, true, 0, 0};
        return {encode(inf), 0};
    }
    case Kind::nan:
    case Kind::unsupported: return {quietNaN, u.kind == Kind::unsupported ? extended_fault::invalidOperation : 0u};
    case Kind::finite: break;
    }
    const Rounded r = roundToFormat(u.negative, static_cast<Uint128>(u.significand) << 64, false, u.exponent, format);
    return {encode(r), r.overflow ? extended_fault::overflow : 0u};
}

class SoftwareArithmetic final : public ExtendedArithmetic {
public:
    const char* name() const override { return "software"; }
    void reset() const override {}

    ExtendedFloat widen(float x) const override
    {
        const auto bits = bitCast<std::uint32_t>(x);
        const bool negative = (bits >> 31) != 0;
        const std::uint32_t biased = (bits >> 23) & 0xFFu;
        const std::uint64_t fraction = bits & 0x7FFFFFu;
        if (biased == 0xFF)
            return fraction == 0 ? infinity(negative)
                                 : quieted({(std::uint64_t{1} << 63) | (fraction << 40),
                                            static_cast<std::uint16_t>(0x7FFF | (negative ? signBit : 0))});
        if (biased == 0) return fraction == 0 ? signedZero(negative) : packExact(negative, fraction, -149);
        return packExact(negative, fraction | 0x800000u, static_cast<int>(biased) - 150);
    }

    ExtendedFloat widen(double x) const override
    {
        const auto bits = bitCast<std::uint64_t>(x);
        const bool negative = (bits >> 63) != 0;
        const int biased = static_cast<int>((bits >> 52) & 0x7FFu);
        const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
        if (biased == 0x7FF)
            return fraction == 0 ? infinity(negative)
                                 : quieted({(std::uint64_t{1} << 63) | (fraction << 11),
                                            static_cast<std::uint16_t>(0x7FFF | (negative ? signBit : 0))});
        if (biased == 0) return fraction == 0 ? signedZero(negative) : packExact(negative, fraction, -1074);
        return packExact(negative, fraction | (std::uint64_t{1} << 52), biased - 1075);
    }

    Faulted<ExtendedFloat> multiply(ExtendedFloat a, ExtendedFloat b) const override { return multiplyValues(a, b); }
    Faulted<ExtendedFloat> divide(ExtendedFloat a, ExtendedFloat b) const override { return divideValues(a, b); }
    Faulted<ExtendedFloat> subtract(ExtendedFloat a, ExtendedFloat b) const override { return subtractValues(a, b); }
    Faulted<double> toDouble(ExtendedFloat x) const override
    {
        return narrow<double>(x, doubleFormat, encodeDouble, bitCast<double>(0xFFF8000000000000u));
    }
    Faulted<float> toSingle(ExtendedFloat x) const override
    {
        return narrow<float>(x, singleFormat, encodeSingle, bitCast<float>(0xFFC00000u));
    }
    FigureEvaluation figure(float x, float y) const override { return figureBySteps(*this, x, y); }
};

}  // namespace

const ExtendedArithmetic& softwareExtendedArithmetic()
{
    static const SoftwareArithmetic arithmetic;
    return arithmetic;
}

}  // namespace kelvaro
