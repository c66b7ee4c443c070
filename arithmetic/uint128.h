#pragma once
// Unsigned 128-bit integers: the exact products and quotients of the
// extended arithmetic, of a typed number's value and of the display form.
//
// A 64-bit target's compiler has them built in; a 32-bit one (i386, armhf)
// has not, and gets PortableUint128 instead: the same operators, the same
// wrap-around modulo 2^128, usable in constant expressions, so that no user
// of Uint128 can tell which one it has. KELVARO_PORTABLE_UINT128 chooses the
// portable one where the built-in one exists too, to measure or test it.
#include <bit>
#include <compare>
#include <concepts>
#include <cstdint>
#include <type_traits>

namespace kelvaro {

class PortableUint128;

namespace uint128_detail {

// The high half of an integer converted to 128 bits: all ones for a negative one.
template <std::integral T>
constexpr std::uint64_t signFill(T value)
{
    if constexpr (std::is_signed_v<T>)
        return value < 0 ? ~std::uint64_t{0} : 0;
    else
        return 0;
}

constexpr std::uint64_t product32(std::uint32_t a, std::uint32_t b) { return static_cast<std::uint64_t>(a) * b; }

// (high * 2^64 + low) / divisor and its remainder, for high below the
// divisor, so that the quotient fits 64 bits: long division in base 2^32 of
// two digits by the normalized divisor's two (Knuth's algorithm D), each
// quotient digit estimated from the leading digits and corrected at most
// twice.
constexpr std::uint64_t divideWide(std::uint64_t high, std::uint64_t low, std::uint64_t divisor,
                                   std::uint64_t& remainder)
{
    constexpr std::uint64_t base = std::uint64_t{1} << 32;
    const int shift = std::countl_zero(divisor);
    const std::uint64_t v = divisor << shift;
    const std::uint64_t vHigh = v >> 32, vLow = v & 0xFFFFFFFFu;
    const std::uint64_t top = shift == 0 ? high : (high << shift) | (low >> (64 - shift));
    const std::uint64_t rest = low << shift;
    const std::uint64_t restHigh = rest >> 32, restLow = rest & 0xFFFFFFFFu;

    // One quotient digit of the three digits (dividend, next): the estimate
    // from the leading digit of v is never too small and at most two too
    // large. The products tested are below 2^64: the first test stops at a
    // digit of 2^32 or more, and the partial remainder stays below 2^32.
    const auto digit = [&](std::uint64_t dividend, std::uint64_t next) {
        std::uint64_t q = dividend / vHigh;
        std::uint64_t partial = dividend - q * vHigh;
        while (q >= base || q * vLow > partial * base + next) {
            --q;
            partial += vHigh;
            if (partial >= base) break;
        }
        return q;
    };
    const std::uint64_t q1 = digit(top, restHigh);
    const std::uint64_t middle = top * base + restHigh - q1 * v;  // the exact partial remainder, below v
    const std::uint64_t q0 = digit(middle, restLow);
    remainder = (middle * base + restLow - q0 * v) >> shift;
    return q1 * base + q0;
}

}  // namespace uint128_detail

class PortableUint128 {
public:
    constexpr PortableUint128() = default;
    // From any integer as the built-in conversion does: a negative value
    // wraps around, to 2^128 less its magnitude.
    template <std::integral T>
    constexpr PortableUint128(T value) : high_(uint128_detail::signFill(value)), low_(static_cast<std::uint64_t>(value))
    {}
    static constexpr PortableUint128 fromHalves(std::uint64_t high, std::uint64_t low)
    {
        PortableUint128 n;
        n.high_ = high;
        n.low_ = low;
        return n;
    }

    constexpr std::uint64_t high() const { return high_; }
    constexpr std::uint64_t low() const { return low_; }

    // To a narrower integer, the low bits, as the built-in conversion.
    template <std::integral T>
    requires(!std::same_as<T, bool>) explicit constexpr operator T() const { return static_cast<T>(low_); }
    explicit constexpr operator bool() const { return (high_ | low_) != 0; }

    friend constexpr bool operator==(const PortableUint128&, const PortableUint128&) = default;
    friend constexpr std::strong_ordering operator<=>(const PortableUint128&, const PortableUint128&) = default;

    friend constexpr PortableUint128 operator+(PortableUint128 a, PortableUint128 b)
    {
        const std::uint64_t low = a.low_ + b.low_;
        return fromHalves(a.high_ + b.high_ + (low < a.low_ ? 1 : 0), low);
    }
    friend constexpr PortableUint128 operator-(PortableUint128 a, PortableUint128 b)
    {
        return fromHalves(a.high_ - b.high_ - (a.low_ < b.low_ ? 1 : 0), a.low_ - b.low_);
    }
    friend constexpr PortableUint128 operator*(PortableUint128 a, PortableUint128 b)
    {
        const PortableUint128 lows = wideProduct(a.low_, b.low_);
        return fromHalves(lows.high_ + a.low_ * b.high_ + a.high_ * b.low_, lows.low_);
    }
    friend constexpr PortableUint128 operator/(PortableUint128 a, PortableUint128 b)
    {
        PortableUint128 remainder;
        return divide(a, b, remainder);
    }
    friend constexpr PortableUint128 operator%(PortableUint128 a, PortableUint128 b)
    {
        PortableUint128 remainder;
        divide(a, b, remainder);
        return remainder;
    }
    friend constexpr PortableUint128 operator&(PortableUint128 a, PortableUint128 b)
    {
        return fromHalves(a.high_ & b.high_, a.low_ & b.low_);
    }
    friend constexpr PortableUint128 operator|(PortableUint128 a, PortableUint128 b)
    {
        return fromHalves(a.high_ | b.high_, a.low_ | b.low_);
    }
    friend constexpr PortableUint128 operator^(PortableUint128 a, PortableUint128 b)
    {
        return fromHalves(a.high_ ^ b.high_, a.low_ ^ b.low_);
    }
    constexpr PortableUint128 operator~() const { return fromHalves(~high_, ~low_); }
    constexpr PortableUint128 operator-() const { return PortableUint128{} - *this; }
    constexpr bool operator!() const { return (high_ | low_) == 0; }

    // Shifts by 0 to 127 places, as for the built-in type; whole halves
    // apart, since a 64-bit shift by 64 is undefined.
    friend constexpr PortableUint128 operator<<(PortableUint128 a, int places)
    {
        if (places == 0) return a;
        if (places >= 64) return fromHalves(a.low_ << (places - 64), 0);
        return fromHalves((a.high_ << places) | (a.low_ >> (64 - places)), a.low_ << places);
    }
    friend constexpr PortableUint128 operator>>(PortableUint128 a, int places)
    {
        if (places == 0) return a;
        if (places >= 64) return fromHalves(0, a.high_ >> (places - 64));
        return fromHalves(a.high_ >> places, (a.low_ >> places) | (a.high_ << (64 - places)));
    }

    constexpr PortableUint128& operator+=(PortableUint128 b) { return *this = *this + b; }
    constexpr PortableUint128& operator-=(PortableUint128 b) { return *this = *this - b; }
    constexpr PortableUint128& operator*=(PortableUint128 b) { return *this = *this * b; }
    constexpr PortableUint128& operator/=(PortableUint128 b) { return *this = *this / b; }
    constexpr PortableUint128& operator%=(PortableUint128 b) { return *this = *this % b; }
    constexpr PortableUint128& operator&=(PortableUint128 b) { return *this = *this & b; }
    constexpr PortableUint128& operator|=(PortableUint128 b) { return *this = *this | b; }
    constexpr PortableUint128& operator^=(PortableUint128 b) { return *this = *this ^ b; }
    constexpr PortableUint128& operator<<=(int places) { return *this = *this << places; }
    constexpr PortableUint128& operator>>=(int places) { return *this = *this >> places; }
    constexpr PortableUint128& operator++() { return *this += 1; }
    constexpr PortableUint128& operator--() { return *this -= 1; }
    constexpr PortableUint128 operator++(int)
    {
        const PortableUint128 before = *this;
        ++*this;
        return before;
    }
    constexpr PortableUint128 operator--(int)
    {
        const PortableUint128 before = *this;
        --*this;
        return before;
    }

private:
    // The full product of two 64-bit numbers from four of 32 by 32 bits,
    // which a 32-bit processor multiplies in one instruction each.
    static constexpr PortableUint128 wideProduct(std::uint64_t a, std::uint64_t b)
    {
        const auto aLow = static_cast<std::uint32_t>(a), aHigh = static_cast<std::uint32_t>(a >> 32);
        const auto bLow = static_cast<std::uint32_t>(b), bHigh = static_cast<std::uint32_t>(b >> 32);
        const std::uint64_t lowLow = uint128_detail::product32(aLow, bLow);
        const std::uint64_t lowHigh = uint128_detail::product32(aLow, bHigh);
        const std::uint64_t highLow = uint128_detail::product32(aHigh, bLow);
        // Below 3 * 2^32: no carry is lost.
        const std::uint64_t middle = (lowLow >> 32) + (lowHigh & 0xFFFFFFFFu) + (highLow & 0xFFFFFFFFu);
        return fromHalves(uint128_detail::product32(aHigh, bHigh) + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32),
                          (middle << 32) | (lowLow & 0xFFFFFFFFu));
    }

    // The quotient and the remainder. A divisor of 64 bits divides the high
    // half first, then the remainder and the low half. A longer divisor
    // leaves a quotient of at most 64 bits, estimated from the divisor's
    // leading 64 bits and the dividend halved (so that the estimate fits),
    // then corrected by one.
    static constexpr PortableUint128 divide(PortableUint128 a, PortableUint128 b, PortableUint128& remainder)
    {
        std::uint64_t rest = 0;
        if (b.high_ == 0) {
            const std::uint64_t quotientHigh = a.high_ / b.low_;
            const std::uint64_t quotientLow = uint128_detail::divideWide(a.high_ % b.low_, a.low_, b.low_, rest);
            remainder = rest;
            return fromHalves(quotientHigh, quotientLow);
        }
        const int shift = std::countl_zero(b.high_);
        const std::uint64_t leading = (b << shift).high_;
        const PortableUint128 half = a >> 1;
        const std::uint64_t estimate = uint128_detail::divideWide(half.high_, half.low_, leading, rest);
        std::uint64_t quotient = ((PortableUint128{estimate} << shift) >> 63).low_;
        if (quotient != 0) --quotient;
        remainder = a - PortableUint128{quotient} * b;
        if (remainder >= b) {
            ++quotient;
            remainder -= b;
        }
        return quotient;
    }

    std::uint64_t high_ = 0;  // first, so that the ordering compares it first
    std::uint64_t low_ = 0;
};

constexpr std::uint64_t high64(PortableUint128 n) { return n.high(); }
constexpr std::uint64_t low64(PortableUint128 n) { return n.low(); }

// numerator / divisor and its remainder, for a numerator whose high half is
// below the divisor, so that the quotient fits 64 bits.
constexpr std::uint64_t divideTo64(PortableUint128 numerator, std::uint64_t divisor, std::uint64_t& remainder)
{
    return uint128_detail::divideWide(numerator.high(), numerator.low(), divisor, remainder);
}

#if defined(__SIZEOF_INT128__)

__extension__ using NativeUint128 = unsigned __int128;

constexpr std::uint64_t high64(NativeUint128 n) { return static_cast<std::uint64_t>(n >> 64); }
constexpr std::uint64_t low64(NativeUint128 n) { return static_cast<std::uint64_t>(n); }

// As above: the processor's own 128-by-64-bit division where it has one,
// since for a 128-bit quotient the compiler calls a general library routine
// instead. The software arithmetic and a typed number's integer way both
// divide with it: their comparison with each other is no check of it, their
// comparisons with exact rationals are.
inline std::uint64_t divideTo64(NativeUint128 numerator, std::uint64_t divisor, std::uint64_t& remainder)
{
#if defined(__x86_64__)
    std::uint64_t quotient;
    __asm__("divq %[divisor]"
            : "=a"(quotient), "=d"(remainder)
            : "a"(low64(numerator)), "d"(high64(numerator)), [divisor] "rm"(divisor));
    return quotient;
#else
    remainder = static_cast<std::uint64_t>(numerator % divisor);
    return static_cast<std::uint64_t>(numerator / divisor);
#endif
}

#endif

#if defined(__SIZEOF_INT128__) && !defined(KELVARO_PORTABLE_UINT128)
using Uint128 = NativeUint128;
#else
using Uint128 = PortableUint128;
#endif

}  // namespace kelvaro
