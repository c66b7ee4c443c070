/*
 * Turns floating-point bit patterns into exact GMP fractions and rounds fractions back to them. On
 * the way in, exactValue splits a pattern into a whole significand and a power of two, which
 * scaled joins without loss. On the way out, roundExactly does the only rounding, to nearest with
 * ties to even, and the roundTo functions pack its sign, exponent and significand into bits. A
 * fraction cannot hold the sign of zero, so callers pass that in separately.
 */
#include "support/exact_rational.h"

#include <bit>
#include <limits>

namespace kelvaro {

Rational operator*(const Rational& a, const Rational& b)
{
    Rational r;
    mpq_mul(r.q_, a.q_, b.q_);
    return r;
}

// b must not be zero: GMP treats a zero divisor as a fatal error.
Rational operator/(const Rational& a, const Rational& b)
{
    Rational r;
    mpq_div(r.q_, a.q_, b.q_);
    return r;
}

Rational operator-(const Rational& a, const Rational& b)
{
    Rational r;
    mpq_sub(r.q_, a.q_, b.q_);
    return r;
}

namespace {

// Goes in by 32-bit halves because unsigned long, which GMP takes, is only 32 bits wide on some
// platforms.
void setUint64(mpz_ptr z, std::uint64_t n)
{
    mpz_set_ui(z, static_cast<unsigned long>(n >> 32));
    mpz_mul_2exp(z, z, 32);
    mpz_add_ui(z, z, static_cast<unsigned long>(n & 0xFFFFFFFFu));
}

// z must lie in 0 to 2^64 - 1; higher bits would be lost.
std::uint64_t getUint64(mpz_srcptr z)
{
    mpz_t high;
    mpz_init(high);
    mpz_fdiv_q_2exp(high, z, 32);
    const std::uint64_t result = (std::uint64_t{mpz_get_ui(high)} << 32) | (mpz_get_ui(z) & 0xFFFFFFFFu);
    mpz_clear(high);
    return result;
}

// m * 2^exponent, negated if asked.
Rational scaled(std::uint64_t m, int exponent, bool negative)
{
    Rational r;
    setUint64(mpq_numref(r.get()), m);
    mpq_canonicalize(r.get());
    if (exponent >= 0)
        mpq_mul_2exp(r.get(), r.get(), static_cast<unsigned long>(exponent));
    else
        mpq_div_2exp(r.get(), r.get(), static_cast<unsigned long>(-exponent));
    if (negative) mpq_neg(r.get(), r.get());
    return r;
}

// Both exponents are weights of the leading bit of a normal number, without bias.
struct Format {
    int precision;
    int minExponent;
    int maxExponent;
};

// The value is significand × 2^(exponent - (precision - 1)); on overflow only the sign is of use.
struct Rounded {
    bool negative = false;
    bool overflow = false;
    int exponent = 0;               // weight of bit precision-1
    std::uint64_t significand = 0;  // precision bits; top bit clear for a subnormal or zero
};

Rounded roundExactly(const Rational& q, Format format, bool negativeZero)
{
    Rounded r;
    if (q.sign() == 0) {
        r.negative = negativeZero;
        return r;
    }
    r.negative = q.sign() < 0;
    Rational magnitude;
    mpq_abs(magnitude.get(), q.get());
    // The weight e of the leading bit: 2^e <= magnitude < 2^(e+1).
    long e = static_cast<long>(mpz_sizeinbase(mpq_numref(magnitude.get()), 2)) -
             static_cast<long>(mpz_sizeinbase(mpq_denref(magnitude.get()), 2));
    // The bit lengths give e or one too many, so one comparison settles it: 1/3 has lengths 1 and
    // 2, giving -1, but 1/3 < 1/2, so e is -2.
    if (mpq_cmp(magnitude.get(), scaled(1, static_cast<int>(e), false).get()) < 0) --e;
    // Below the normal range the weight stays at the minimum, so a subnormal is rounded once, at
    // its own last bit.
    const long weight = e < format.minExponent ? format.minExponent : e;
    // magnitude * 2^(precision - 1 - weight), split into integer and fraction.
    Rational m = magnitude * scaled(1, static_cast<int>(format.precision - 1 - weight), false);
    mpz_t integer, remainder;
    mpz_init(integer);
    mpz_init(remainder);
    mpz_fdiv_qr(integer, remainder, mpq_numref(m.get()), mpq_denref(m.get()));
    // Twice the remainder against the denominator tells below, at or above half without a
    // division.
    mpz_mul_2exp(remainder, remainder, 1);
    const int half = mpz_cmp(remainder, mpq_denref(m.get()));
    if (half > 0 || (half == 0 && mpz_odd_p(integer))) mpz_add_ui(integer, integer, 1);
    r.exponent = static_cast<int>(weight);
    // Rounding up can carry into one more bit: at 24 bits, 16777215.5 becomes 16777216, is halved
    // exactly to 8388608, and the exponent rises to 24. The overflow test must follow this step.
    if (mpz_sizeinbase(integer, 2) > static_cast<std::size_t>(format.precision)) {
        mpz_fdiv_q_2exp(integer, integer, 1);
        ++r.exponent;
    }
    r.significand = getUint64(integer);
    mpz_clear(integer);
    mpz_clear(remainder);
    r.overflow = r.exponent > format.maxExponent;
    return r;
}

}  // namespace

// The significand holds its leading bit explicitly, so none is added here. x must be finite.
Rational exactValue(ExtendedFloat x)
{
    const int biased = x.biasedExponent();
    const int exponent = (biased == 0 ? 1 : biased) - ExtendedFloat::exponentBias - 63;
    return scaled(x.significand, exponent, x.negative());
}

Rational exactValue(float x)
{
    // 150 is the bias 127 plus 23 fraction bits: 1.0f has field 127 and m = 2^23, giving 2^23 ×
    // 2^-23. Field 0 takes the exponent of field 1, without the implicit bit.
    const auto bits = std::bit_cast<std::uint32_t>(x);
    const int biased = static_cast<int>((bits >> 23) & 0xFF);
    const std::uint64_t fraction = bits & 0x7FFFFF;
    const std::uint64_t m = biased == 0 ? fraction : fraction | 0x800000;
    return scaled(m, (biased == 0 ? 1 : biased) - 150, (bits >> 31) != 0);
}

Rational exactValue(double x)
{
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const std::uint64_t m = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
    return scaled(m, (biased == 0 ? 1 : biased) - 1075, (bits >> 63) != 0);
}

Rational exactInteger(std::uint64_t n) { return scaled(n, 0, false); }

Rational exactPowerOfTen(std::uint32_t n)
{
    Rational r;
    mpz_ui_pow_ui(mpq_numref(r.get()), 10, n);
    return r;
}

ReferenceRounding<ExtendedFloat> roundToExtended(const Rational& q, bool negativeZero)
{
    const Rounded r = roundExactly(q, {64, 1 - ExtendedFloat::exponentBias, ExtendedFloat::exponentBias}, negativeZero);
    const std::uint16_t sign = r.negative ? 0x8000 : 0;
    if (r.overflow) return {{std::uint64_t{1} << 63, static_cast<std::uint16_t>(sign | 0x7FFF)}, true};
    if (r.significand == 0) return {{0, sign}, false};
    // A subnormal rounded up to 2^63 has its top bit set and so gets field 1, the smallest normal.
    const int biased = (r.significand >> 63) != 0 ? r.exponent + ExtendedFloat::exponentBias : 0;
    return {{r.significand, static_cast<std::uint16_t>(sign | biased)}, false};
}

ReferenceRounding<double> roundToDouble(const Rational& q, bool negativeZero)
{
    const Rounded r = roundExactly(q, {53, -1022, 1023}, negativeZero);
    const double sign = r.negative ? -1.0 : 1.0;
    if (r.overflow) return {sign * std::numeric_limits<double>::infinity(), true};
    std::uint64_t bits = r.negative ? std::uint64_t{1} << 63 : 0;
    if (r.significand != 0) {
        const std::uint64_t biased = (r.significand >> 52) != 0 ? static_cast<std::uint64_t>(r.exponent + 1023) : 0;
        bits |= (biased << 52) | (r.significand & ((std::uint64_t{1} << 52) - 1));
    }
    return {std::bit_cast<double>(bits), false};
}

ReferenceRounding<float> roundToSingle(const Rational& q, bool negativeZero)
{
    const Rounded r = roundExactly(q, {24, -126, 127}, negativeZero);
    const float sign = r.negative ? -1.0f : 1.0f;
    if (r.overflow) return {sign * std::numeric_limits<float>::infinity(), true};
    std::uint32_t bits = r.negative ? 0x80000000u : 0;
    if (r.significand != 0) {
        const std::uint32_t biased = (r.significand >> 23) != 0 ? static_cast<std::uint32_t>(r.exponent + 127) : 0;
        // The mask drops the implicit bit: 1.5 has significand 0xC00000 and field 127, giving
        // 0x3FC00000.
        bits |= (biased << 23) | (static_cast<std::uint32_t>(r.significand) & 0x7FFFFFu);
    }
    return {std::bit_cast<float>(bits), false};
}

}  // namespace kelvaro
