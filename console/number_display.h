#pragma once
// The display form of singles.
#include "arithmetic/bit_cast.h"
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kelvaro {

// A number text: a sign position (blank or '-') and the digits, with a point
// and an exponent where the rules put them; at most 13 characters. The
// blank that ends a single's display form follows it in `chars`.
struct NumberText {
    char chars[16];
    int length = 0;
    std::string_view view() const { return {chars, static_cast<std::size_t>(length)}; }
    std::string_view displayForm() const { return {chars, static_cast<std::size_t>(length) + 1}; }
};

// The number text of a finite single.
inline NumberText formatSingle(float value);

// The number text of a whole number of up to seven digits, the most common
// kind, made where it is needed; false, with nothing written, for any other
// single.
inline bool formatWholeNumber(float value, NumberText& text);

// The number text of any finite single, out of line.
void formatAnySingle(float value, NumberText& text);

// The first step of the number text of a finite nonzero single v: the power
// of ten k with 0.1 <= |v| / 10^k + b < 1 (b = 922 × 2^-64), and the first
// sixteen digits of |v| / 10^k + b, cut off, as a whole number.
struct SixteenDigits {
    std::uint64_t digits;
    int place;
};
SixteenDigits sixteenDigitsOf(float value);

namespace number_display_detail {

// Each 32-bit lane's number below 10^4 as four digit values, one a byte,
// the leading one in the lowest: halved into twos and ones, all lanes of a
// step at once.
constexpr std::uint64_t splitFours(std::uint64_t lanes)
{
    // x / 100 = x × 10486 / 2^20 for x < 43699, x / 10 = x × 103 / 2^10 for x < 179.
    std::uint64_t high = (lanes * 10486 >> 20) & 0x0000007F'0000007FULL;
    lanes = high | (lanes - high * 100) << 16;
    high = (lanes * 103 >> 10) & 0x000F000F'000F000FULL;
    return high | (lanes - high * 10) << 8;
}

// The eight digit values of a whole number below 10^8, the leading one in
// the lowest byte.
constexpr std::uint64_t digitLanes(std::uint32_t value)
{
    return splitFours(value / 10000 | static_cast<std::uint64_t>(value % 10000) << 32);
}

constexpr std::uint64_t kZeroDigits = 0x30303030'30303030ULL;
constexpr std::uint32_t kBitsOfOne = 0x3F800000u;
constexpr std::uint32_t kBitsOfTenTo7 = 0x4B189680u;
static_assert(bitCast<float>(kBitsOfOne) == 1.0f && bitCast<float>(kBitsOfTenTo7) == 1e7f);

// Stores the eight bytes of a word at `at`, the lowest first.
inline void storeBytes(char* at, std::uint64_t word)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, &word, 8);
    } else {
        for (int i = 0; i < 8; ++i) at[i] = static_cast<char>(word >> (8 * i));
    }
}

// The text of a whole number given as `Width` digit values (the leading
// ones zeros, the last not), and its blank, after the sign. Bit 4 of the
// last digit's byte is set in '0' too: set in the lanes, it tells the count
// that they are not zero.
template <int Width>
inline int writeWholeNumber(char* out, std::uint64_t lanes)
{
    constexpr int lastBits = 8 * (Width - 1);
    constexpr std::uint64_t zeros = kZeroDigits >> (64 - 8 * Width);
    const int leadingZeros = std::countr_zero(lanes | std::uint64_t{0x10} << lastBits) / 8;
    const int count = Width - leadingZeros;
    storeBytes(out, (lanes | zeros) >> (8 * leadingZeros) | std::uint64_t{' '} << (8 * count));
    return count;
}

}  // namespace number_display_detail

inline bool formatWholeNumber(float value, NumberText& text)
{
    using namespace number_display_detail;
    const auto bits = bitCast<std::uint32_t>(value);
    const std::uint32_t magnitude = bits & 0x7FFFFFFFu;
    if (magnitude - kBitsOfOne >= kBitsOfTenTo7 - kBitsOfOne) return false;
    const int fractionBits = 150 - static_cast<int>(magnitude >> 23);  // 0 to 23
    const std::uint32_t significand = (magnitude & 0x7FFFFFu) | 0x800000u;
    if ((significand & ((1u << fractionBits) - 1)) != 0) return false;
    // Shown as they are.
    const std::uint32_t whole = significand >> fractionBits;
    text.chars[0] = (bits >> 31) != 0 ? '-' : ' ';
    const int count = whole < 10000 ? writeWholeNumber<4>(text.chars + 1, splitFours(whole))
                                    : writeWholeNumber<8>(text.chars + 1, digitLanes(whole));
    text.length = 1 + count;
    return true;
}

inline NumberText formatSingle(float value)
{
    NumberText text;
    if (!formatWholeNumber(value, text)) formatAnySingle(value, text);
    return text;
}

}  // namespace kelvaro
