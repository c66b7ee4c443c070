// The two extended arithmetics against each other, and the software one
// against exact rationals, so that they are not merely wrong alike.
#include "arithmetic/extended_float.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

#include "arithmetic/arithmetic.h"
#include "arithmetic/decimal_scaling.h"
#include "support/arithmetic_differential.h"
#include "support/each_arithmetic.h"
#include "support/exact_rational.h"

namespace kelvaro {
namespace {

// The tests that walk through generated cases pass this seed plus an offset of their own, 0 to 3,
// so no two of them start from the same seed. With the seed fixed, the case index is the one input
// to differentialCase that varies within a test.
constexpr std::uint64_t ciSeed = 20261222;

TEST(ExtendedDifferential, HardwareAndSoftwareGiveTheSameBitsAndFaults)
{
    const ExtendedArithmetic* hardware = hardwareExtendedArithmetic();
    // Leaves the test here, before the null pointer could be dereferenced. On such a processor the
    // software arithmetic is still held against exact rationals by the SoftwareReference tests.
    if (hardware == nullptr) GTEST_SKIP() << "no x87 on this processor";
    hardware->reset();
    constexpr std::uint64_t cases = 2'000'000;
    int reported = 0;
    // Ends early at ten differing cases, so a fault that touches many operands does not flood the
    // log. The index printed with each one, together with ciSeed, is all that differentialCase was
    // given.
    for (std::uint64_t i = 0; i < cases && reported < 10; ++i) {
        const DifferentialCase c = differentialCase(ciSeed, i);
        const std::string difference = compareArithmetics(softwareExtendedArithmetic(), *hardware, c);
        if (!difference.empty()) {
            ADD_FAILURE() << "case " << i << ": " << difference << "\n  " << describe(c);
            ++reported;
        }
    }
}

// Builds 2^exponent, negated on request. Normal numbers keep the top significand bit set; below
// the smallest normal exponent the exponent field stays 0 and the bit moves right instead. For
// 2^-16400 the shift is 18, for 2^-16445 it is 63, which leaves significand 1. A smaller exponent
// would shift by 64 or more, which is undefined, so -16445 is the lowest allowed.
ExtendedFloat power2(int exponent, bool negative = false)
{
    if (exponent < 1 - ExtendedFloat::exponentBias) {
        const int shift = 1 - ExtendedFloat::exponentBias - exponent;
        return {(std::uint64_t{1} << 63) >> shift, static_cast<std::uint16_t>(negative ? 0x8000 : 0)};
    }
    return {std::uint64_t{1} << 63,
            static_cast<std::uint16_t>((exponent + ExtendedFloat::exponentBias) | (negative ? 0x8000 : 0))};
}

// The exponent is the weight of the top significand bit, so the value is significand / 2^63 *
// 2^exponent: -149 with 0xC000000000000000 is 1.5 * 2^-149. The caller must pass a significand
// with its top bit set and an exponent in the normal range; neither is adjusted here, and the
// result is positive.
ExtendedFloat withSignificand(int exponent, std::uint64_t significand)
{
    return {significand, static_cast<std::uint16_t>(exponent + ExtendedFloat::exponentBias)};
}

TEST_P(EachArithmetic, NarrowingAtTheLimitsOfTheSingle)
{
    // Twenty-five one bits at the top of the significand, one more than a single holds. The value
    // is therefore exactly halfway between FLT_MAX, 2^128 - 2^104, and 2^128. The tie goes to the
    // even neighbour, 2^128, which is out of range, so this is the smallest value that overflows.
    const std::uint64_t threshold = ((std::uint64_t{1} << 25) - 1) << 39;  // 2^128 - 2^103 at weight 127
    struct Case {
        ExtendedFloat value;
        std::uint32_t bits;
        bool overflow;
    };
    const Case cases[] = {
        {withSignificand(127, threshold), 0x7F800000u, true},
        {withSignificand(127, threshold - 1), 0x7F7FFFFFu, false},  // just below: FLT_MAX
        {power2(-150), 0x00000000u, false},                         // half the smallest subnormal ties to 0
        {withSignificand(-150, (std::uint64_t{1} << 63) + 1), 0x00000001u, false},
        {withSignificand(-149, 0xC000000000000000u), 0x00000002u, false},  // 1.5 units ties to 2
        {power2(-151, true), 0x80000000u, false},                          // underflow keeps the sign
        {withSignificand(-127, ~std::uint64_t{0}), 0x00800000u, false},    // rounds up into the normals
        {power2(-16000), 0x00000000u, false},
        {power2(16000), 0x7F800000u, true},
    };
    for (const auto& c : cases) {
        const Faulted<float> narrowed = arithmetic().toSingle(c.value);
        // Compared as bits, because -0.0f == 0.0f would hide a lost sign in the case that expects
        // 0x80000000.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(narrowed.value), c.bits) << describe(c.value);
        // Overflow is the one fault expected from narrowing. Results that are merely inexact,
        // subnormal or flushed to zero must report 0.
        EXPECT_EQ(narrowed.faults, c.overflow ? extended_fault::overflow : 0u) << describe(c.value);
    }
}

TEST_P(EachArithmetic, NarrowingAtTheLimitsOfTheDouble)
{
    // The double's counterpart of the single's limit: 54 one bits, one more than a double holds,
    // halfway between DBL_MAX and 2^1024. The tie rounds up and overflows, while one unit less in
    // the last place of the extended significand gives DBL_MAX.
    const std::uint64_t threshold = ((std::uint64_t{1} << 54) - 1) << 10;  // 2^1024 - 2^970 at weight 1023
    const Faulted<double> over = arithmetic().toDouble(withSignificand(1023, threshold));
    EXPECT_EQ(over.faults, extended_fault::overflow);
    const Faulted<double> under = arithmetic().toDouble(withSignificand(1023, threshold - 1));
    EXPECT_EQ(under.faults, 0u);
    EXPECT_EQ(under.value, DBL_MAX);
    // 2^-1075 is half the smallest subnormal double, 2^-1074, and ties to the even neighbour,
    // zero. The next case adds the lowest significand bit, which must be enough to round up to one
    // unit.
    const Faulted<double> tie = arithmetic().toDouble(power2(-1075));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(tie.value), 0u);
    const Faulted<double> aboveTie = arithmetic().toDouble(withSignificand(-1075, (std::uint64_t{1} << 63) + 1));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(aboveTie.value), 1u);
}

TEST_P(EachArithmetic, ExtendedRangeLimits)
{
    // Products below the smallest normal become subnormal, then zero; none is reported.
    const Faulted<ExtendedFloat> subnormal = arithmetic().multiply(power2(-10000), power2(-6400));
    EXPECT_EQ(subnormal.faults, 0u);
    EXPECT_EQ(subnormal.value, power2(-16400));
    // 2^-17000 is far below half of 2^-16445, the smallest subnormal, so it can only round to
    // zero.
    const Faulted<ExtendedFloat> vanished = arithmetic().multiply(power2(-10000), power2(-7000));
    EXPECT_EQ(vanished.faults, 0u);
    EXPECT_TRUE(vanished.value.isZero());
    // 2^16400 lies beyond the extended range, which ends just below 2^16384. The quotient that
    // follows reaches the same magnitude by dividing by 2^-400.
    const Faulted<ExtendedFloat> over = arithmetic().multiply(power2(16000), power2(400));
    EXPECT_EQ(over.faults, extended_fault::overflow);
    const Faulted<ExtendedFloat> quotientOver = arithmetic().divide(power2(16000), power2(-400));
    EXPECT_EQ(quotientOver.faults, extended_fault::overflow);
    // Subtraction of the smallest subnormals is exact.
    const Faulted<ExtendedFloat> tiny = arithmetic().subtract(power2(-16444), power2(-16445));
    // Both operands are subnormal, with significands 2 and 1, so the difference has significand 1
    // and nothing is rounded.
    EXPECT_EQ(tiny.value, power2(-16445));
}

TEST_P(EachArithmetic, SubtractionRoundsTiesToEven)
{
    // 1 - 2^-65 lies halfway between 1 - 2^-64 and 1: the tie goes to 1,
    // whose significand is even. 1 + 2^-64 ties to 1 as well.
    const ExtendedFloat one = power2(0);
    // Just below 1 neighbouring values are 2^-64 apart, just above it 2^-63. That is why the
    // halfway distance is 2^-65 on this side and 2^-64 in the next check, where subtracting a
    // negative operand adds.
    EXPECT_EQ(arithmetic().subtract(one, power2(-65)).value, one);
    EXPECT_EQ(arithmetic().subtract(one, power2(-64, true)).value, one);
    // 1 + 3 * 2^-64 ties between 1 + 2^-63 and 1 + 2^-62: to the even one.
    const ExtendedFloat threeUnits = withSignificand(-63, 0xC000000000000000u);
    // Setting the sign bit makes the subtraction an addition of 1.5 * 2^-63. The exact sum has
    // significand 2^63 + 1.5, and of the neighbours 2^63 + 1 and 2^63 + 2 the second is even.
    EXPECT_EQ(arithmetic()
                  .subtract(one, ExtendedFloat{threeUnits.significand,
                                               static_cast<std::uint16_t>(threeUnits.signExponent | 0x8000)})
                  .value,
              withSignificand(0, (std::uint64_t{1} << 63) + 2));
}

// Bits of the smaller operand shifted out beyond the 128 bits of the
// difference still count: they make the exact difference a little smaller
// than the one formed, which decides a rounding that would otherwise be a
// tie. Here 1 - (2^-65 + 2^-128) lies just below the halfway point 1 - 2^-65,
// so it rounds down to 1 - 2^-64, not up to 1. Only a power of two, whose
// difference falls a binade, meets such a tie with bits shifted out: the
// figures, which subtract from 100, never do.
TEST_P(EachArithmetic, SubtractionBorrowsForTheBitsShiftedOut)
{
    const ExtendedFloat justOverHalfAUnit = withSignificand(-65, (std::uint64_t{1} << 63) + 1);
    const ExtendedFloat belowOne = withSignificand(-1, ~std::uint64_t{0});  // 1 - 2^-64
    // Flips the sign bit instead of setting it, so it works on operands of either sign.
    auto negated = [](ExtendedFloat x) {
        return ExtendedFloat{x.significand, static_cast<std::uint16_t>(x.signExponent ^ 0x8000)};
    };
    struct Case {
        ExtendedFloat a, b, difference;
    };
    const Case cases[] = {
        {power2(0), justOverHalfAUnit, belowOne},
        {justOverHalfAUnit, power2(0), negated(belowOne)},  // the larger operand second
        {power2(0, true), negated(justOverHalfAUnit), negated(belowOne)},
        // The same a hundred binades up: 2^100 - (2^35 + 2^-28).
        {power2(100), withSignificand(35, (std::uint64_t{1} << 63) + 1), withSignificand(99, ~std::uint64_t{0})},
    };
    for (const Case& c : cases) {
        const Faulted<ExtendedFloat> result = arithmetic().subtract(c.a, c.b);
        // Each of these differences is rounded, yet inexactness is not reported as a fault.
        EXPECT_EQ(result.faults, 0u);
        EXPECT_TRUE(result.value == c.difference) << describe(c.a) << " - " << describe(c.b) << " gave "
                                                  << describe(result.value) << ", not " << describe(c.difference);
    }
}

INSTANTIATE_TEST_SUITE_P(Arithmetics, EachArithmetic, ::testing::ValuesIn(arithmetics()), arithmeticName);

TEST(PowersOfTen, EveryPowerIsCorrectlyRounded)
{
    for (std::uint32_t n = 0; n <= maxExtendedPowerOfTen; ++n) {
        // The expected value is rounded once from the exact integer, so an error built up by
        // repeated multiplication in the power under test would show. The overflow check also
        // holds maxExtendedPowerOfTen to a power that still fits the extended range.
        const ReferenceRounding<ExtendedFloat> expected = roundToExtended(exactPowerOfTen(n));
        ASSERT_FALSE(expected.overflow) << n;
        ASSERT_EQ(extendedPowerOfTen(n), expected.value) << "10^" << n;
    }
}

// The software arithmetic against the correct rounding of the exact results.
class SoftwareReference : public ::testing::Test {
protected:
    const ExtendedArithmetic& soft = softwareExtendedArithmetic();
    int failures = 0;

    // Compares bit patterns, so that zeros of opposite sign count as different, and requires the
    // faults to be exactly overflow or none.
    template <typename T>
    void expectRounded(const char* operation, const std::string& operands, const Faulted<T>& actual,
                       const ReferenceRounding<T>& expected)
    {
        const bool same = std::bit_cast<Bits<T>>(actual.value) == std::bit_cast<Bits<T>>(expected.value) &&
                          actual.faults == (expected.overflow ? extended_fault::overflow : 0u);
        // The counter rises only on a mismatch, and only the first ten are reported. The test
        // library makes a new fixture object for each test, so every slice has its own ten.
        if (!same && failures++ < 10) ADD_FAILURE() << operation << "(" << operands << ")";
    }

    // Picks a type of the same size as T, which std::bit_cast requires: 4 bytes give a 32-bit
    // integer, 8 bytes a 64-bit one, and any other size ExtendedFloat itself.
    template <typename T>
    using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t,
                                    std::conditional_t<sizeof(T) == 8, std::uint64_t, ExtendedFloat>>;
};

// Extended results are compared with their own equality and printed on both sides. The
// specialization has to stand before the first call with ExtendedFloat, or the general template
// would already have been instantiated there.
template <>
void SoftwareReference::expectRounded<ExtendedFloat>(const char* operation, const std::string& operands,
                                                     const Faulted<ExtendedFloat>& actual,
                                                     const ReferenceRounding<ExtendedFloat>& expected)
{
    const bool same =
        actual.value == expected.value && actual.faults == (expected.overflow ? extended_fault::overflow : 0u);
    if (!same && failures++ < 10)
        ADD_FAILURE() << operation << "(" << operands << "): " << describe(actual.value) << " expected "
                      << describe(expected.value);
}

// 100,000 cases in four slices, each its own test, so that they run side by
// side and none needs long under an emulator.
class SoftwareReferenceSlice : public SoftwareReference, public ::testing::WithParamInterface<int> {};

TEST_P(SoftwareReferenceSlice, OperationsAreCorrectlyRounded)
{
    constexpr std::uint64_t sliceSize = 25'000;
    // Slice 3 covers cases 75,000 to 99,999. The slices neither overlap nor leave gaps as long as
    // the parameters are consecutive from 0.
    const std::uint64_t first = static_cast<std::uint64_t>(GetParam()) * sliceSize;
    for (std::uint64_t i = first; i < first + sliceSize; ++i) {
        const DifferentialCase c = differentialCase(ciSeed + 1, i);
        // A rational has no negative zero, so the sign that a zero result should carry is passed
        // to the rounding separately, taken from the operands.
        const Rational a = exactValue(c.a), b = exactValue(c.b);
        const std::string pair = describe(c.a) + "," + describe(c.b);
        const bool bothZero = c.a.isZero() && c.b.isZero();
        expectRounded("multiply", pair, soft.multiply(c.a, c.b),
                      roundToExtended(a * b, c.a.negative() != c.b.negative()));
        // There is no exact quotient by zero to compare with, so such pairs skip the division
        // only.
        if (!c.b.isZero())
            expectRounded("divide", pair, soft.divide(c.a, c.b),
                          roundToExtended(a / b, c.a.negative() != c.b.negative()));
        // A difference that is exactly zero is +0 when rounding to nearest, except for (-0) -
        // (+0), which is -0. Equal nonzero operands, even negative ones, therefore expect +0.
        expectRounded("subtract", pair, soft.subtract(c.a, c.b),
                      roundToExtended(a - b, bothZero && c.a.negative() && !c.b.negative()));
        expectRounded("toDouble", describe(c.a), soft.toDouble(c.a), roundToDouble(a, c.a.negative()));
        expectRounded("toSingle", describe(c.a), soft.toSingle(c.a), roundToSingle(a, c.a.negative()));
        const Rational n = exactValue(c.narrowing);
        expectRounded("toDouble", describe(c.narrowing), soft.toDouble(c.narrowing),
                      roundToDouble(n, c.narrowing.negative()));
        expectRounded("toSingle", describe(c.narrowing), soft.toSingle(c.narrowing),
                      roundToSingle(n, c.narrowing.negative()));
    }
}

// The upper bound of the range is excluded, giving slices 0 to 3. Changing the count or sliceSize
// changes how many cases are covered in total.
INSTANTIATE_TEST_SUITE_P(Slices, SoftwareReferenceSlice, ::testing::Range(0, 4));

TEST_F(SoftwareReference, FiguresFollowTheFiveSteps)
{
    const Rational hundred = exactInteger(100);
    for (std::uint64_t i = 0; i < 100'000; ++i) {
        const DifferentialCase c = differentialCase(ciSeed + 2, i);
        if (c.y == 0) continue;
        const auto product = roundToExtended(exactValue(c.x) * hundred);
        ASSERT_TRUE(exactValue(product.value) == exactValue(c.x) * hundred);  // step 2 is exact
        const auto quotient = roundToExtended(exactValue(product.value) / exactValue(c.y));
        const auto difference = roundToExtended(hundred - exactValue(quotient.value));
        const auto stored = roundToSingle(exactValue(difference.value));
        const FigureOutcome outcome = computeFigure(soft, c.x, c.y);
        const std::string operands = std::to_string(c.x) + "," + std::to_string(c.y);
        if (stored.overflow) {
            EXPECT_EQ(outcome.fault, FigureFault::overflow) << operands;
            EXPECT_EQ(outcome.failedAt, FigureStep::store) << operands;
        } else {
            EXPECT_EQ(outcome.fault, FigureFault::none) << operands;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(outcome.value), std::bit_cast<std::uint32_t>(stored.value))
                << operands;
        }
        if (HasFailure()) break;
    }
}

TEST_F(SoftwareReference, TypedNumbersAreRoundedThreeTimes)
{
    for (std::uint64_t i = 0; i < 20'000; ++i) {
        const DifferentialCase c = differentialCase(ciSeed + 3, i);
        const std::int64_t power = c.power;
        // Zero digits and powers outside the table are left out. The limit is widened to a signed
        // 64-bit value before it is negated, since a negated unsigned 32-bit value would wrap to a
        // large positive one.
        if (c.digits == 0 || power > maxExtendedPowerOfTen || power < -std::int64_t{maxExtendedPowerOfTen}) continue;
        // Uses the rounded table entry, not the exact power. The two differ from 10^28 on, where
        // 5^28 no longer fits in 64 bits, and the expected result has to include that error.
        const Rational scale = exactValue(extendedPowerOfTen(static_cast<std::uint32_t>(power < 0 ? -power : power)));
        const Rational digits = exactInteger(c.digits);
        // A negative power divides by the positive one, so 15E-1 is 15 / 10. Multiplying by a
        // rounded 0.1 would bring in a further error and could change the last bit.
        const auto value = roundToExtended(power >= 0 ? digits * scale : digits / scale);
        // Each narrowing starts from the previous rounded value, because rounding straight to a
        // single can give a different result. An overflow at any stage ends the chain: 1E39 passes
        // as extended and double and fails as a single, while 1E309 already fails as a double.
        bool overflow = value.overflow;
        float expected = 0;
        if (!overflow) {
            const auto asDouble = roundToDouble(exactValue(value.value));
            overflow = asDouble.overflow;
            if (!overflow) {
                const auto asSingle = roundToSingle(exactValue(asDouble.value));
                overflow = asSingle.overflow;
                expected = asSingle.value;
            }
        }
        const ScaledSingle scaled = scaleDecimal(soft, c.digits, c.power);
        const std::string number = std::to_string(c.digits) + "E" + std::to_string(c.power);
        ASSERT_EQ(scaled.overflow, overflow) << number;
        // After an overflow only the flag is compared; the value returned with it is left
        // unchecked.
        if (!overflow) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(scaled.value), std::bit_cast<std::uint32_t>(expected)) << number;
        }
    }
}

}  // namespace
}  // namespace kelvaro
