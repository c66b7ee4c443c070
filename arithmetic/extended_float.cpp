// What both arithmetics share: integers and powers of ten in the extended
// format, which need no rounding by either of them.
#include "arithmetic/extended_float.h"

#include <array>
#include <bit>
#include <cstddef>
#include <utility>

namespace kelvaro {

FigureEvaluation ExtendedArithmetic::figure(float x, float y) const { return figureBySteps(*this, x, y); }

ExtendedFloat extendedFromInteger(std::uint64_t n)
{
    if (n == 0) return {};
    const int leading = std::countl_zero(n);
    return {n << leading, static_cast<std::uint16_t>(ExtendedFloat::exponentBias + 63 - leading)};
}

namespace {

// 5^n as an exact integer in 32-bit limbs, lowest first: 10^n = 5^n * 2^n, so
// its leading 64 bits, rounded, are those of 5^n.
class PowerOfFive {
public:
    PowerOfFive() { limbs_[0] = 1; }

    void timesFive()
    {
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i < used_; ++i) {
            const std::uint64_t product = std::uint64_t{limbs_[i]} * 5 + carry;
            limbs_[i] = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) limbs_[used_++] = static_cast<std::uint32_t>(carry);
    }

    int bitLength() const { return static_cast<int>(32 * used_) - std::countl_zero(limbs_[used_ - 1]); }

    bool bit(int i) const { return ((limbs_[static_cast<std::size_t>(i) / 32] >> (i % 32)) & 1u) != 0; }

    // Whether any bit below position i is set.
    bool anyBelow(int i) const
    {
        const std::size_t whole = static_cast<std::size_t>(i) / 32;
        for (std::size_t k = 0; k < whole; ++k)
            if (limbs_[k] != 0) return true;
        const int part = i % 32;
        return part != 0 && (limbs_[whole] & ((1u << part) - 1)) != 0;
    }

    // The leading 64 bits, rounded to nearest with ties to even; the second
    // member is the weight of the leading bit.
    std::pair<std::uint64_t, int> rounded64() const
    {
        const int length = bitLength();
        std::uint64_t top = 0;
        for (int i = length - 1; i >= 0 && i >= length - 64; --i) top = (top << 1) | (bit(i) ? 1u : 0u);
        if (length <= 64) return {top << (64 - length), length - 1};
        const int roundBit = length - 65;
        if (bit(roundBit) && (anyBelow(roundBit) || (top & 1u) != 0)) {
            ++top;
            if (top == 0) return {std::uint64_t{1} << 63, length};
        }
        return {top, length - 1};
    }

private:
    // 5^4932 has 11,452 bits.
    std::array<std::uint32_t, 360> limbs_{};
    std::size_t used_ = 1;
};

using PowerTable = std::array<ExtendedFloat, maxExtendedPowerOfTen + 1>;

PowerTable buildPowerTable()
{
    PowerTable table{};
    PowerOfFive five;
    for (std::uint32_t n = 0; n <= maxExtendedPowerOfTen; ++n) {
        if (n != 0) five.timesFive();
        const auto [significand, weight] = five.rounded64();
        table[n] = {significand,
                    static_cast<std::uint16_t>(ExtendedFloat::exponentBias + static_cast<int>(n) + weight)};
    }
    return table;
}

}  // namespace

ExtendedFloat extendedPowerOfTen(std::uint32_t n)
{
    // Built once, on first use, in about a millisecond.
    static const PowerTable table = buildPowerTable();
    return table.at(n);
}

}  // namespace kelvaro
