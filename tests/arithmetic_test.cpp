// The figures and the value of typed numbers, in each arithmetic the
// processor offers: the results and the faults the dialogue and the field
// conversion rely on.
#include "arithmetic/arithmetic.h"
#include "arithmetic/decimal_scaling.h"
#include "console/error_numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "arithmetic/extended_float.h"
#include "support/each_arithmetic.h"

namespace kelvaro {
namespace {

std::uint32_t bitsOf(float f) { return std::bit_cast<std::uint32_t>(f); }

struct FigureCase {
    float x;
    float y;
    double expected;
};

TEST_P(EachArithmetic, FiguresOfOrdinaryAnswers)
{
    const FigureCase cases[] = {
        {80, 100, 20},                // figure 1 of present 80, high 100
        {20, 80, 75},                 // figure 2 of low 20, present 80
        {1, 3, 66.66666412353516},    // the single nearest 200/3
        {30, 70, 57.14285659790039},  // the single nearest 400/7
        {120, 100, -20},              // present above the high
        {-50, 100, 150},              // a negative present value
        {50, -100, 150},              // a negative high
        {-50, -100, 50},
        {0, 100, 100},  // present 0: figure 1 is 100
        {-0.0f, 5, 100},
        {1e37f, 1e37f, 0},
    };
    for (const auto& c : cases) {
        const FigureOutcome outcome = computeFigure(arithmetic(), c.x, c.y);
        EXPECT_EQ(outcome.fault, FigureFault::none) << c.x << " " << c.y;
        EXPECT_EQ(outcome.failedAt, FigureStep::none);
        EXPECT_EQ(outcome.value, static_cast<float>(c.expected)) << c.x << " " << c.y;
    }
}

TEST_P(EachArithmetic, EqualOperandsGivePositiveZero)
{
    for (const float v : {1.0f, 80.0f, -3.5f, 1e-45f, -1e-40f, FLT_MAX, -FLT_MAX, 0.1f, 16777215.0f}) {
        const FigureOutcome outcome = computeFigure(arithmetic(), v, v);
        EXPECT_EQ(outcome.fault, FigureFault::none) << v;
        EXPECT_EQ(bitsOf(outcome.value), 0u) << v;
    }
}

struct FaultCase {
    float x;
    float y;
    FigureFault fault;
    int errorNumber;  // as the report gives it
    FigureStep place;
};

TEST_P(EachArithmetic, FaultsAndTheirPlaces)
{
    const FaultCase cases[] = {
        {80, 0, FigureFault::divisionByZero, divisionByZeroErrorNumber, FigureStep::division},  // high 0, present not 0
        {80, -0.0f, FigureFault::divisionByZero, divisionByZeroErrorNumber, FigureStep::division},
        {-1e-45f, 0, FigureFault::divisionByZero, divisionByZeroErrorNumber, FigureStep::division},
        {0, 0, FigureFault::invalidOperation, overflowErrorNumber, FigureStep::division},  // 0 / 0 is invalid: 6, not 11
        {-0.0f, 0, FigureFault::invalidOperation, overflowErrorNumber, FigureStep::division},
        {0, -0.0f, FigureFault::invalidOperation, overflowErrorNumber, FigureStep::division},
        {-0.0f, -0.0f, FigureFault::invalidOperation, overflowErrorNumber, FigureStep::division},
        {1e37f, 1, FigureFault::overflow, overflowErrorNumber, FigureStep::store},         // 100 - 1E+39
        {1, 1e-40f, FigureFault::overflow, overflowErrorNumber, FigureStep::store},        // a subnormal high: about -1E+42
        {-1e37f, 1, FigureFault::overflow, overflowErrorNumber, FigureStep::store},        // +1E+39
        {FLT_MAX, 1e-45f, FigureFault::overflow, overflowErrorNumber, FigureStep::store},  // the largest quotient there is
    };
    for (const auto& c : cases) {
        const FigureOutcome outcome = computeFigure(arithmetic(), c.x, c.y);
        EXPECT_EQ(outcome.fault, c.fault) << c.x << " " << c.y;
        EXPECT_EQ(errorNumberOf(outcome.fault), c.errorNumber) << c.x << " " << c.y;
        EXPECT_EQ(outcome.failedAt, c.place) << c.x << " " << c.y;
    }
}

TEST_P(EachArithmetic, StoreOverflowsJustAboveTheLargestSingle)
{
    // x * 100 / 100 is x: 100 + FLT_MAX rounds back to FLT_MAX.
    const FigureOutcome atMax = computeFigure(arithmetic(), -FLT_MAX, 100);
    EXPECT_EQ(atMax.fault, FigureFault::none);
    EXPECT_EQ(atMax.value, FLT_MAX);
    // A high one unit below 100 makes the quotient FLT_MAX * (1 + 7.6E-8),
    // beyond half a unit (3E-8) above FLT_MAX; one unit above keeps it inside.
    const float belowHundred = std::nextafter(100.0f, 0.0f);
    const float aboveHundred = std::nextafter(100.0f, 200.0f);
    const FigureOutcome beyond = computeFigure(arithmetic(), -FLT_MAX, belowHundred);
    EXPECT_EQ(beyond.fault, FigureFault::overflow);
    EXPECT_EQ(beyond.failedAt, FigureStep::store);
    const FigureOutcome inside = computeFigure(arithmetic(), -FLT_MAX, aboveHundred);
    EXPECT_EQ(inside.fault, FigureFault::none);
    EXPECT_LT(inside.value, FLT_MAX);
}

TEST_P(EachArithmetic, SubnormalOperandsAreUsedAtTheirExactValue)
{
    // 1E-45 (2^-149) over 2^-148 is exactly one half.
    const float smallest = std::ldexp(1.0f, -149);
    const FigureOutcome half = computeFigure(arithmetic(), smallest, std::ldexp(1.0f, -148));
    EXPECT_EQ(half.fault, FigureFault::none);
    EXPECT_EQ(half.value, 50.0f);
    const FigureOutcome tiny = computeFigure(arithmetic(), smallest, 1);
    EXPECT_EQ(tiny.fault, FigureFault::none);
    EXPECT_EQ(tiny.value, 100.0f);
}

// An arithmetic may evaluate a figure in one go; it must give the bits and
// the faults of the five operations, also right after a figure that faulted
// and left its exception flags raised.
TEST_P(EachArithmetic, FigureInOneGoIsTheFiveSteps)
{
    const float smallest = std::ldexp(1.0f, -149);
    const float pairs[][2] = {{80, 100},       {20, 80},     {1, 3},        {-50, 100},      {0, 100},
                              {-0.0f, 5},      {80, 0},      {80, -0.0f},   {0, 0},          {-0.0f, -0.0f},
                              {1e37f, 1},      {-1e37f, 1},  {1, 1e-40f},   {smallest, 1},   {FLT_MAX, smallest},
                              {-FLT_MAX, 100}, {0.1f, 0.3f}, {16777215, 7}, {1e-38f, 3e38f}, {-3, -7e-39f}};
    // Before each figure: nothing, or one that faults at each place and way.
    const float before[][2] = {{1, 1}, {80, 0}, {0, 0}, {1e37f, 1}};
    for (const auto& first : before) {
        for (const auto& pair : pairs) {
            SCOPED_TRACE(std::to_string(first[0]) + "/" + std::to_string(first[1]) + " before " +
                         std::to_string(pair[0]) + "/" + std::to_string(pair[1]));
            const FigureEvaluation bySteps = figureBySteps<ExtendedArithmetic>(arithmetic(), pair[0], pair[1]);
            arithmetic().figure(first[0], first[1]);
            const FigureEvaluation inOneGo = arithmetic().figure(pair[0], pair[1]);
            EXPECT_EQ(bitsOf(inOneGo.value), bitsOf(bySteps.value));
            EXPECT_EQ(inOneGo.divisionFaults, bySteps.divisionFaults);
            EXPECT_EQ(inOneGo.storeFaults, bySteps.storeFaults);
        }
    }
}

struct ScaleCase {
    std::uint64_t digits;
    std::int32_t power;
    float expected;
    bool overflow;
};

TEST_P(EachArithmetic, ScalingTypedNumbers)
{
    const float subnormal1e40 = std::bit_cast<float>(std::uint32_t{0x000116C2});  // 9.99995E-41
    const ScaleCase cases[] = {
        {0, 0, 0, false},
        {0, 400, 0, false},  // no digits: +0 whatever the power
        {42, 0, 42, false},
        {123450, -2, 1234.5f, false},
        {15, 1, 150, false},
        {1, -1, 0.1f, false},  // the single nearest 0.1
        {1, 38, 1e38f, false},
        {34028235, 31, FLT_MAX, false},  // 3.4028235E38
        {34028236, 31, 0, true},         // 3.4028236E38: beyond half an ulp above FLT_MAX
        {35, 37, 0, true},               // 3.5E38
        {1, 40, 0, true},
        {1, 400, 0, true},                        // beyond the double
        {1, -40, subnormal1e40, false},           // the nearest subnormal
        {1, -46, 0, false},                       // below half the smallest subnormal
        {1, -45, std::ldexp(1.0f, -149), false},  // 1E-45 rounds to the smallest subnormal
        {999999999999999999u, 0, 1e18f, false},   // 18 nines
        {18446744073709551615u, 0, 18446744073709551616.0f, false},
        {1, 308, 0, true},                  // 1E308: finite as a double, not as a single
        {17976931348623157, 292, 0, true},  // the largest double: overflows at the single
        {17976931348623159, 292, 0, true},  // beyond the largest double
        {1, 4932, 0, true},                 // the largest power of ten the extended format holds
        {1000, 4930, 0, true},              // overflows the extended format itself
        {1, -4932, 0, false},
        {999999999999999999u, -4950, 0, false},  // into the extended subnormals
        {1, 100000, 0, true},                    // what the field parser clamps absurd exponents to
        {1, -100000, 0, false},
        {999999999999999999u, std::numeric_limits<std::int32_t>::max(), 0, true},
        {999999999999999999u, std::numeric_limits<std::int32_t>::min(), 0, false},
    };
    for (const auto& c : cases) {
        const ScaledSingle scaled = scaleDecimal(arithmetic(), c.digits, c.power);
        EXPECT_EQ(scaled.overflow, c.overflow) << c.digits << "E" << c.power;
        if (!c.overflow) {
            EXPECT_EQ(bitsOf(scaled.value), bitsOf(c.expected)) << c.digits << "E" << c.power;
        }
    }
}

TEST_P(EachArithmetic, ScalingRoundsTwiceAtTheDouble)
{
    // 16777217.000000001 (2^24 + 1 + 1E-9) keeps its 1E-9 in 64 bits, loses it
    // in the double (half a unit there is 1.9E-9), and 2^24 + 1 then ties to
    // even in the single: 16777216. Rounded to single at once it would be 16777218.
    const ScaledSingle scaled = scaleDecimal(arithmetic(), 16777217000000001u, -9);
    EXPECT_FALSE(scaled.overflow);
    EXPECT_EQ(scaled.value, 16777216.0f);
}

// The integer shortcut of common typed numbers gives the extended
// arithmetic's bits wherever it answers: random digits at every power it
// takes, the largest products, and values with ties in 64 bits or later.
TEST_P(EachArithmetic, IntegerScalingAgreesWithTheExtendedWay)
{
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    int answered = 0;
    auto check = [&](std::uint64_t digits, std::int32_t power) {
        const auto shortcut = scaleDecimalByIntegers(digits, power);
        if (!shortcut) return;
        ++answered;
        const ScaledSingle full = scaleDecimal(arithmetic(), digits, power);
        ASSERT_EQ(shortcut->overflow, full.overflow) << digits << "E" << power;
        ASSERT_EQ(bitsOf(shortcut->value), bitsOf(full.value)) << digits << "E" << power;
    };
    for (int i = 0; i < 200000; ++i) {
        const int length = 1 + static_cast<int>(next() % 18);
        std::uint64_t limit = 1;
        for (int d = 0; d < length; ++d) limit *= 10;
        check(next() % limit, static_cast<std::int32_t>(next() % 41) - 20);
        check(next() % limit, static_cast<std::int32_t>(next() % 272));
    }
    // Around the single's limit, 2^128 - 2^103 = 340282356779733661637539395458142568448,
    // reached from every number of digits.
    std::uint64_t limitDigits = 340282356779733661u;
    for (std::int32_t power = 21; power <= 38; ++power, limitDigits /= 10)
        for (std::uint64_t d = limitDigits - 3; d <= limitDigits + 3; ++d) check(d, power);
    check(34028235, 31);
    check(34028236, 31);
    check(1, 39);
    check(999999999999999999u, 270);
    for (std::int32_t power = -19; power <= 19; ++power) {
        check(999999999999999999u, power);
        check(16777217u, power);          // 2^24 + 1: a tie in the single
        check(9007199254740993u, power);  // 2^53 + 1: a tie in the double
        check(1, power);
    }
    check(UINT64_MAX / 10, 1);
    EXPECT_GT(answered, 100000);  // most of the random cases take the shortcut
    EXPECT_FALSE(scaleDecimalByIntegers(1, 271).has_value());
    EXPECT_FALSE(scaleDecimalByIntegers(1, -20).has_value());
}

INSTANTIATE_TEST_SUITE_P(Arithmetics, EachArithmetic, ::testing::ValuesIn(arithmetics()), arithmeticName);

TEST(SelectedArithmetic, HardwareUnlessSoftwareChosen)
{
    resetArithmetic();
    EXPECT_EQ(softwareArithmeticInUse(), hardwareExtendedArithmetic() == nullptr);
    const FigureOutcome before = computeFigure(1, 3);
    useSoftwareArithmetic();
    EXPECT_TRUE(softwareArithmeticInUse());
    resetArithmetic();
    const FigureOutcome after = computeFigure(1, 3);
    EXPECT_EQ(before.value, after.value);
    EXPECT_EQ(scaleDecimal(1, -1).value, 0.1f);
}

TEST(SelectedArithmetic, ResetLoadsTheExtendedEnvironment)
{
    if (hardwareExtendedArithmetic() == nullptr) GTEST_SKIP() << "no x87 on this processor";
    hardwareExtendedArithmetic()->reset();
    const std::uint16_t word = x87ControlWord();
    EXPECT_EQ(word & 0x0300, 0x0300) << "64-bit precision";
    EXPECT_EQ(word & 0x0C00, 0) << "round to nearest";
}

}  // namespace
}  // namespace kelvaro
