// The display form of singles: sixteen decimal digits of the exact value,
// rounded to seven, written in fixed or exponent notation.
//
// Everything here is integer arithmetic on the single's exact value
// m × 2^q. The sixteen digits are floor((|v| / 10^k + b) × 10^16) with
// b = 922 × 2^-64. Scaled by 2^64 the added b becomes the integer 922 × 10^16,
// so only floor(|v| × 10^(16-k) × 2^64) is needed, and that is computed
// exactly: with 192-bit products by powers of five when 16 - k >= 0, with one
// 128-bit division by a power of five when 16 - k < 0. The display form needs
// only the first eight of them, and for everyday places those come from a
// single 64-bit product; whole numbers of up to seven digits, shown as they
// are, are written by the header's inline part without any of this.
#include "console/number_display.h"

#include <array>
#include "arithmetic/bit_cast.h"
#include <cstdint>
#include <cstring>

#include "arithmetic/uint128.h"

namespace kelvaro {
namespace {

using namespace number_display_detail;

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

constexpr SixteenDigits sixteenDigitsOfMagnitude(std::uint32_t magnitudeBits)
{
    const Binary v = decompose(magnitudeBits);
    int place = estimatePlace(v);
    if (magnitudeBits >= kPlaceThresholds[place - kSmallestPlace]) ++place;
    return {sixteenDigits(v, place), place};
}

// The powers of five 5^p for which m × 5^p fits 64 bits for every m < 2^24.
constexpr int kLargestNarrowFivePower = 17;
static_assert(kPowersOfFive[kLargestNarrowFivePower].low < (1ULL << 40));

// The first eight of the sixteen digits, floor((|v| / 10^k + b) × 10^8):
// the cut after the sixteenth digit and then after the eighth is one cut
// after the eighth. For the places of everyday numbers (10^-9 <= |v| <
// 10^8) |v| × 10^(8-k) = m × 5^(8-k) × 2^(q+8-k) needs no more than 64
// bits; b × 10^8 is 922 × 10^8 in units of 2^-64.
[[gnu::noinline]] std::uint32_t eightOfSixteenDigits(Binary v, int place)
{
    return static_cast<std::uint32_t>(sixteenDigits(v, place) / 100'000'000);
}

inline std::uint32_t eightDigits(Binary v, int place)
{
    const int fivePower = 8 - place;
    // The rest, out of line: their wide products need registers that the
    // everyday ones would otherwise save and restore too.
    if (fivePower < 0 || fivePower > kLargestNarrowFivePower) return eightOfSixteenDigits(v, place);
    const std::uint64_t scaled = kPowersOfFive[fivePower].low * v.significand;
    const int shift = v.exponent + fivePower;
    // A whole number: eight digits at most, however far it is shifted up.
    if (shift >= 0) return static_cast<std::uint32_t>(scaled << shift);
    // Eight digits are at least 10^7 > 2^23, so a scaled value below 2^64
    // is shifted down by fewer than 41 places.
    const int right = -shift;
    const std::uint64_t fraction = scaled << (64 - right);  // in units of 2^-64
    constexpr std::uint64_t kRoomAboveHalfUnit = 0 - 92'200'000'000ULL;
    return static_cast<std::uint32_t>(scaled >> right) + (fraction >= kRoomAboveHalfUnit ? 1 : 0);
}

// Writes the number text of D × 10^(place-7), D seven digits (10^6 <= D <
// 10^7), after the sign, and returns its end. Fixed notation where it
// shows the digits in at most seven places and no further than seven
// places after the point; exponent notation otherwise. Every store is of
// whole words, at most up to out + 15.
char* writeNumber(char* out, std::uint32_t seven, int place)
{
    // d1..d7 in bytes 0..6, byte 7 zero.
    const std::uint64_t lanes = digitLanes(seven) >> 8;
    const int trailingZeros = std::countl_zero(lanes) / 8 - 1;
    const int count = 7 - trailingZeros;
    const std::uint64_t digits = lanes | (kZeroDigits >> 8);
    if (place <= 7 && place + trailingZeros >= 0) {
        if (place >= count) {  // a whole number: its digits and zeros are the first `place` of the seven
            storeBytes(out, digits);
            return out + place;
        }
        if (place > 0) {
            storeBytes(out, digits);
            out[place] = '.';
            storeBytes(out + place + 1, digits >> (8 * place));
            return out + count + 1;
        }
        // Below 1: no zero before the point.
        storeBytes(out, kZeroDigits << 8 | '.');
        storeBytes(out + 1 - place, digits);
        return out + 1 - place + count;
    }
    storeBytes(out + 1, digits);
    out[0] = out[1];
    out[1] = '.';
    out += count == 1 ? 1 : count + 1;
    const int exponent = place - 1;  // between -45 and +38 for singles
    const int size = exponent < 0 ? -exponent : exponent;
    out[0] = 'E';
    out[1] = exponent < 0 ? '-' : '+';
    out[2] = static_cast<char>('0' + size / 10);
    out[3] = static_cast<char>('0' + size % 10);
    return out + 4;
}

}  // namespace

SixteenDigits sixteenDigitsOf(float value)
{
    return sixteenDigitsOfMagnitude(bitCast<std::uint32_t>(value) & 0x7FFFFFFFu);
}

void formatAnySingle(float value, NumberText& text)
{
    const auto bits = bitCast<std::uint32_t>(value);
    const std::uint32_t magnitude = bits & 0x7FFFFFFFu;
    char* out = text.chars;
    if (magnitude == 0) {  // either zero
        std::memcpy(out, " 0 ", 3);
        text.length = 2;
        return;
    }
    *out++ = (bits >> 31) != 0 ? '-' : ' ';

    const Binary v = decompose(magnitude);
    int place = estimatePlace(v);
    if (magnitude >= kPlaceThresholds[place - kSmallestPlace]) ++place;
    // The eighth digit alone decides, halves away from zero; the carry out
    // of 9999999 makes 1 × 10^place.
    const std::uint32_t eight = eightDigits(v, place);
    std::uint32_t seven = (eight + 5) / 10;
    if (seven == 10'000'000) {
        seven = 1'000'000;
        ++place;
    }
    out = writeNumber(out, seven, place);
    *out = ' ';  // the display form's blank
    text.length = static_cast<int>(out - text.chars);
}

}  // namespace kelvaro
