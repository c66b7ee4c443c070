// The display form of singles: sixteen decimal digits of the exact value,
// rounded to seven, written in fixed or exponent notation.
//
// Everything here is integer arithmetic on the single's exact value
// m × 2^q. The sixteen digits are floor((|v| / 10^k + b) × 10^16) with
// b = 922 × 2^-64. Scaled by 2^64 the added b becomes the integer 922 × 10^16,
// so only floor(|v| × 10^(16-k) × 2^64) is needed, and that is computed
// exactly: with 192-bit products by powers of five when 16 - k >= 0, with one
// 128-bit division by a power of five when 16 - k < 0.
#include "console/number_display.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "arithmetic/uint128.h"

namespace kelvaro {
namespace {

// b × 10^16 in units of 2^-64: the half unit that turns the cut after the
// sixteenth digit into (almost) a rounding.
constexpr std::uint64_t kHalfUnitScaled = 9'220'000'000'000'000'000ULL;
constexpr std::uint64_t kTenTo16 = 10'000'000'000'000'000ULL;

// The powers of ten k that a finite nonzero single can need: from 10^-44
// (the smallest subnormal is 1.4E-45) to 10^39 (the largest single 3.4E+38).
constexpr int kSmallestPlace = -44;
constexpr int kLargestPlace = 39;
// 16 - k lies between these.
constexpr int kLargestFivePower = 16 - kSmallestPlace;   // 60
constexpr int kLargestFiveDivisor = kLargestPlace - 16;  // 23

struct Uint192 {
    std::uint64_t low = 0, middle = 0, high = 0;
};

constexpr std::array<Uint192, kLargestFivePower + 1> makePowersOfFive()
{
    std::array<Uint192, kLargestFivePower + 1> powers{};
    powers[0].low = 1;
    for (int i = 1; i <= kLargestFivePower; ++i) {
        const Uint192& p = powers[i - 1];
        Uint128 low = static_cast<Uint128>(p.low) * 5;
        Uint128 middle = static_cast<Uint128>(p.middle) * 5 + static_cast<std::uint64_t>(low >> 64);
        powers[i].low = static_cast<std::uint64_t>(low);
        powers[i].middle = static_cast<std::uint64_t>(middle);
        powers[i].high = p.high * 5 + static_cast<std::uint64_t>(middle >> 64);
    }
    return powers;
}
constexpr auto kPowersOfFive = makePowersOfFive();
static_assert(kPowersOfFive[27].middle == 0 && kPowersOfFive[28].middle != 0);
static_assert(kPowersOfFive[kLargestFivePower].high < (1ULL << 12));

// A finite nonzero magnitude as m × 2^q, with the binary exponent of its
// leading bit.
struct Binary {
    std::uint32_t significand;
    int exponent;
    int leadingExponent;
};

constexpr Binary decompose(std::uint32_t magnitudeBits)
{
    const std::uint32_t biased = magnitudeBits >> 23;
    const std::uint32_t fraction = magnitudeBits & 0x7FFFFFu;
    if (biased == 0) {  // subnormal
        return {fraction, -149, static_cast<int>(std::bit_width(fraction)) - 1 - 149};
    }
    const int exponent = static_cast<int>(biased) - 150;
    return {fraction | 0x800000u, exponent, exponent + 23};
}

// floor((m × 2^q / 10^k + b) × 10^16), exact. The caller keeps k within one
// of the right place, so that the scaled value stays below 2^121.
constexpr std::uint64_t sixteenDigits(Binary v, int k)
{
    const int fivePower = 16 - k;
    if (fivePower >= 0) {
        // m × 5^p, then scaled by 2^(p + q + 64).
        const Uint192& five = kPowersOfFive[fivePower];
        const Uint128 low = static_cast<Uint128>(five.low) * v.significand;
        const Uint128 middle =
            static_cast<Uint128>(five.middle) * v.significand + static_cast<std::uint64_t>(low >> 64);
        const std::uint64_t high = five.high * v.significand + static_cast<std::uint64_t>(middle >> 64);
        const Uint128 lowPart = (middle << 64) | static_cast<std::uint64_t>(low);
        const int shift = fivePower + v.exponent + 64;
        Uint128 scaled;
        if (shift >= 0) {
            scaled = lowPart << shift;  // the product is below 2^(121 - shift) here
        } else {
            // Bits below 2^-64 may be dropped: b is a whole number of such units.
            const int right = -shift;  // at most 25
            scaled = (lowPart >> right) | (static_cast<Uint128>(high) << (128 - right));
        }
        return static_cast<std::uint64_t>((scaled + kHalfUnitScaled) >> 64);
    }
    // Large values: m × 2^(q - j) / 5^j with j = k - 16; q >= j for every
    // single this large.
    const int j = -fivePower;
    const std::uint64_t five = kPowersOfFive[j].low;
    const Uint128 numerator = static_cast<Uint128>(v.significand) << (v.exponent - j);
    const auto whole = static_cast<std::uint64_t>(numerator / five);
    const auto remainder = static_cast<std::uint64_t>(numerator % five);
    // The cut moves up one when remainder / 5^j + b × 10^16 >= 1.
    constexpr std::uint64_t kRoomAboveHalfUnit = 0 - kHalfUnitScaled;  // 2^64 - 922 × 10^16
    const bool up = (static_cast<Uint128>(remainder) << 64) >= static_cast<Uint128>(kRoomAboveHalfUnit) * five;
    return whole + (up ? 1 : 0);
}
static_assert(kLargestFiveDivisor <= 27, "5^j must fit in 64 bits");

// floor(e × log10 2) for the binary exponents of singles.
constexpr int floorLog10OfPowerOfTwo(int e) { return (e * 78913) >> 18; }

// The estimate k0 = floor(log10 2^e) + 1 from the leading bit is the right
// place or one too small. For each k0 the table holds the smallest magnitude
// (as bits) whose sixteen digits at k0 reach 10^16, so that it needs k0 + 1.
constexpr int estimatePlace(Binary v) { return floorLog10OfPowerOfTwo(v.leadingExponent) + 1; }

constexpr bool needsNextPlace(std::uint32_t bits, int place)
{
    const Binary v = decompose(bits);
    const int estimate = estimatePlace(v);
    if (estimate != place) return estimate > place;
    return sixteenDigits(v, place) >= kTenTo16;
}

constexpr std::array<std::uint32_t, kLargestPlace - kSmallestPlace + 1> makePlaceThresholds()
{
    std::array<std::uint32_t, kLargestPlace - kSmallestPlace + 1> thresholds{};
    for (int place = kSmallestPlace; place <= kLargestPlace; ++place) {
        std::uint32_t low = 1, high = 0x7F800000u;  // first true in [low, high]; infinity as "never"
        while (low < high) {
            const std::uint32_t middle = low + (high - low) / 2;
            if (needsNextPlace(middle, place))
                high = middle;
            else
                low = middle + 1;
        }
        thresholds[place - kSmallestPlace] = low;
    }
    return thresholds;
}
constexpr auto kPlaceThresholds = makePlaceThresholds();

constexpr std::uint32_t kTenToThe[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// The seven digits as D × 10^e, D without trailing zeros.
struct Digits {
    std::uint32_t value;
    int count;
    int lastPlace;
};

constexpr SixteenDigits sixteenDigitsOfMagnitude(std::uint32_t magnitudeBits)
{
    const Binary v = decompose(magnitudeBits);
    int place = estimatePlace(v);
    if (magnitudeBits >= kPlaceThresholds[place - kSmallestPlace]) ++place;
    return {sixteenDigits(v, place), place};
}

constexpr Digits sevenDigits(std::uint32_t magnitudeBits)
{
    const auto [sixteen, place] = sixteenDigitsOfMagnitude(magnitudeBits);
    // Dropping the trailing zeros of the sixteen digits first changes nothing
    // here: the eighth digit alone decides, halves away from zero.
    const std::uint64_t eight = sixteen / 100'000'000;
    auto value = static_cast<std::uint32_t>(eight / 10 + (eight % 10 >= 5 ? 1 : 0));
    int lastPlace = place - 7;
    while (value % 10 == 0) {  // also turns the carry out of 9999999 into 1 × 10^place
        value /= 10;
        ++lastPlace;
    }
    int count = 1;
    while (count < 7 && value >= kTenToThe[count]) ++count;
    return {value, count, lastPlace};
}

// Writes the count digits of value at out.
void writeDigits(char* out, std::uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

}  // namespace

SixteenDigits sixteenDigitsOf(float value)
{
    return sixteenDigitsOfMagnitude(std::bit_cast<std::uint32_t>(value) & 0x7FFFFFFFu);
}

NumberText formatSingle(float value)
{
    NumberText text;
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t magnitude = bits & 0x7FFFFFFFu;
    char* out = text.chars;
    if (magnitude == 0) {  // either zero
        out[0] = ' ';
        out[1] = '0';
        text.length = 2;
        return text;
    }
    *out++ = (bits >> 31) != 0 ? '-' : ' ';

    const Digits d = sevenDigits(magnitude);
    const int n = d.count;
    const int e = d.lastPlace;
    char digits[8];
    writeDigits(digits, d.value, n);

    if (e >= -7 && e <= 7 && n + e <= 7) {
        if (e >= 0) {
            std::memcpy(out, digits, static_cast<std::size_t>(n));
            out += n;
            std::memset(out, '0', static_cast<std::size_t>(e));
            out += e;
        } else if (n + e > 0) {
            const int whole = n + e;
            std::memcpy(out, digits, static_cast<std::size_t>(whole));
            out += whole;
            *out++ = '.';
            std::memcpy(out, digits + whole, static_cast<std::size_t>(-e));
            out += -e;
        } else {  // below 1: no zero before the point
            *out++ = '.';
            std::memset(out, '0', static_cast<std::size_t>(-(n + e)));
            out += -(n + e);
            std::memcpy(out, digits, static_cast<std::size_t>(n));
            out += n;
        }
    } else {
        *out++ = digits[0];
        if (n > 1) {
            *out++ = '.';
            std::memcpy(out, digits + 1, static_cast<std::size_t>(n - 1));
            out += n - 1;
        }
        const int exponent = e + n - 1;  // between -45 and +38 for singles
        const int size = exponent < 0 ? -exponent : exponent;
        *out++ = 'E';
        *out++ = exponent < 0 ? '-' : '+';
        *out++ = static_cast<char>('0' + size / 10);
        *out++ = static_cast<char>('0' + size % 10);
    }
    text.length = static_cast<int>(out - text.chars);
    return text;
}

}  // namespace kelvaro
