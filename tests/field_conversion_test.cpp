// Reading answer lines as a text or a single field: values to the bit,
// refusals, the two intercepted errors, and typed decimals against an exact
// reference of the rounding rule.
#include "console/field_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <new>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "arithmetic/arithmetic.h"
#include "console/error_numbers.h"
#include "support/exact_conversion.h"

// Counts every allocation of this program, to show that a conversion makes none.
namespace {
std::atomic<long> allocationCount{0};
}
void* operator new(std::size_t size)
{
    ++allocationCount;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The replaced new takes its memory from malloc, so free is its match.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace kelvaro {

std::ostream& operator<<(std::ostream& out, FieldResult::Outcome outcome)
{
    switch (outcome) {
    case FieldResult::Outcome::accepted: return out << "accepted";
    case FieldResult::Outcome::refused: return out << "refused";
    case FieldResult::Outcome::runTimeError: return out << "run-time error";
    }
    return out;
}

namespace {

using Outcome = FieldResult::Outcome;

std::uint32_t bitsOf(float f) { return std::bit_cast<std::uint32_t>(f); }

struct SingleCase {
    std::string line;
    Outcome outcome;
    float value = 0;
    int errorNumber = 0;
};

SingleCase gives(std::string line, float value) { return {std::move(line), Outcome::accepted, value, 0}; }
SingleCase isRefused(std::string line) { return {std::move(line), Outcome::refused, 0, 0}; }
SingleCase overflows(std::string line) { return {std::move(line), Outcome::runTimeError, 0, overflowErrorNumber}; }
SingleCase mismatches(std::string line) { return {std::move(line), Outcome::runTimeError, 0, typeMismatchErrorNumber}; }

void expectSingles(const std::vector<SingleCase>& cases)
{
    for (const SingleCase& c : cases) {
        SCOPED_TRACE("answer \"" + c.line + "\"");
        FieldResult r = convertField(c.line, FieldKind::single);
        ASSERT_EQ(r.outcome, c.outcome);
        if (c.outcome == Outcome::accepted) {
            EXPECT_EQ(bitsOf(r.single), bitsOf(c.value)) << r.single << " instead of " << c.value;
            EXPECT_EQ(r.errorNumber, 0);
        }
        if (c.outcome == Outcome::runTimeError) {
            EXPECT_EQ(r.errorNumber, c.errorNumber);
        }
    }
}

std::string joined(std::initializer_list<std::string_view> pieces)
{
    std::string line;
    for (std::string_view piece : pieces) line.append(piece);
    return line;
}

constexpr float largestSingle = std::numeric_limits<float>::max();

TEST(SingleField, DecimalFormWithBlanksInside)
{
    expectSingles({gives(" 42 ", 42), gives("1 234.50", 1234.5f), gives("- 5", -5), gives("1.5 E 2", 150),
                   gives("80", 80), gives("+7", 7), gives("1.", 1), gives(".5", 0.5f), gives("1.5e2", 150),
                   gives("1 E 1 2", 1e12f), gives("1E- 2 ", 0.01f), gives("25d-2", 0.25f), gives("1D2", 100),
                   gives("0.1", 0.1f), gives("00012.500", 12.5f)});
}

TEST(SingleField, NumbersWithoutSignificantDigitsArePositiveZero)
{
    expectSingles({gives("", 0), gives("   ", 0), gives("-", 0), gives("+", 0), gives(".", 0), gives("E5", 0),
                   gives("-0", 0), gives("0.00E7", 0), gives("-0.00E7", 0), gives("-E5", 0),
                   gives("-0E99999999999999999999", 0), gives(joined({"-", std::string(254, '0')}), 0)});
}

TEST(SingleField, ExponentLetterWithoutDigitsIsExponentZero)
{
    expectSingles({gives("12E", 12), gives("12E+", 12), gives("12e-", 12), gives("12 D ", 12), gives("12E!", 12)});
}

TEST(SingleField, AnythingAfterTheNumberRefuses)
{
    expectSingles({isRefused("12,5"),  isRefused("1,000"),  isRefused("12 ,"),  isRefused("abc"),    isRefused("$12"),
                   isRefused("12$"),   isRefused("12 abc"), isRefused("1.2.3"), isRefused("1E2.5"),  isRefused("1E2E3"),
                   isRefused("1E+-3"), isRefused("+-5"),    isRefused("5-"),    isRefused("12\t"),   isRefused("\t12"),
                   isRefused("12%x"),  isRefused("12%%"),   isRefused("12!#"),  isRefused("1E40 x"), isRefused(",")});
}

TEST(SingleField, RangeOfTheSingle)
{
    expectSingles({gives("1E38", 1e38f), gives("3.4028235E38", largestSingle), gives("-3.4028235E38", -largestSingle),
                   overflows("3.4028236E38"), overflows("-3.4028236E38"), overflows("3.5E38"), overflows("1E40"),
                   overflows("1E400"), overflows("1E308"), overflows("1E309"), overflows("1E40#"),
                   gives("1E-40", 1e-40f), gives("1E-46", 0),
                   gives("1.4E-45", std::numeric_limits<float>::denorm_min()),
                   // The magnitude underflows and then takes the sign.
                   gives("-1E-50", -0.0f)});
}

TEST(SingleField, DoubleThenSingleRounding)
{
    expectSingles({// 2^24 + 1 is halfway between two singles: ties to even.
                   gives("16777217", 16777216), gives("16777219", 16777220),
                   // Just above that halfway point, but the double rounds onto it first,
                   // and the single then rounds to even.
                   gives("16777217.0000000001", 16777216),
                   // 2^24 + 3 less 1.8E-09, less than half a unit of the double:
                   // with its 18th significant digit the double is the halfway
                   // point 2^24 + 3 and the single goes to even. Cut to 17 digits
                   // it would lie 2E-09 below, a double under the tie: 16777218.
                   gives("16777218.9999999982", 16777220), gives("16777218.999999998", 16777218)});
}

// The plain form of nearly every typed price (blanks, a sign, digits and a
// point) is read in one pass up to 18 digits, leading zeros counted; past
// that, or at any other character, the full reading takes the answer from
// its start. Both sides of each hand-over must give the rule's value.
SingleCase rule(std::string line, std::uint64_t digits, std::int32_t power, bool negative = false)
{
    const float value = exact::decimalToSingle(digits, power).value;
    return gives(std::move(line), negative ? -value : value);
}

TEST(SingleField, PlainNumbersAndTheirHandOver)
{
    ASSERT_NE(bitsOf(exact::decimalToSingle(115292157332632384u, 1).value),
              bitsOf(exact::decimalToSingle(1152921573326323841u, 0).value))
        << "a 19th digit that changes the single";
    expectSingles(
        {// Whole numbers, up to the largest a single holds exactly and beyond.
         gives("0", 0), gives("7", 7), gives("4000", 4000), gives("16777216", 16777216), gives("16777218", 16777218),
         gives("33554435", 33554436), rule("999999999999999999", 999999999999999999u, 0),
         rule("9999999999999999999", 999999999999999999u, 1), rule("18446744073709551617", 184467440737095516u, 2),
         // 2^60 + 2^36 + 2^7, cut to 18 digits, is halfway between two
         // doubles, and the even one of them is halfway between two
         // singles: the 19th digit, read, would round it up.
         rule("1152921573326323841", 115292157332632384u, 1),
         // Points, signs and blanks around the number.
         gives("12.5", 12.5f), gives("-12.5", -12.5f), gives("+12.5", 12.5f), gives("  12.5  ", 12.5f),
         gives("12.", 12), gives("-.5", -0.5f), gives("123.45", 123.45f), gives("19.99", 19.99f), gives("-0.0", 0),
         gives("+.", 0), gives("- ", 0),
         // Leading zeros count towards the 18 of the one pass, not towards
         // the significant digits of the full reading.
         gives("000000000000000005", 5), gives("0000000000000000005", 5),
         gives(joined({std::string(254, '0'), "5"}), 5), rule("0.00000000000000001", 1, -17),
         rule("0.000000000000000001", 1, -18), rule("0.0000000000000000001", 1, -19),
         rule(".000000000000000000000000000000000000000000001", 1, -45),
         // 2^24 + 1 is halfway between two singles: 18 significant digits
         // keep the tie, and the 19th, cut off, does not lift it.
         gives("16777217.0000000000", 16777216), gives("16777217.00000000001", 16777216),
         rule("16777217.0000000001", 167772170000000001u, -10), rule("16777217.000000001", 16777217000000001u, -9),
         // Any other character hands the answer over whole.
         gives("12 5", 125), gives("- 5", -5), gives("1 2.5", 12.5f), gives("12.5 E1", 125), gives("12e1", 120),
         gives("12!", 12), gives("12.5#", 12.5f), gives("&H10", 16), isRefused("12.5.3"), isRefused("1..2"),
         isRefused("12a"), isRefused("12,5"), isRefused("+-1"), isRefused("--1"), isRefused("\t5"), isRefused("5\t"),
         isRefused(std::string("5\0", 2)), isRefused("5/"), isRefused("5:"), mismatches("12.5%")});
}

TEST(SingleField, TypeSuffixes)
{
    expectSingles({gives("12%", 12), gives("12!", 12), gives("12#", 12), gives("12 !", 12), gives("12% ", 12),
                   gives("- 12 %", -12), gives("0%", 0), gives("-0&", 0), gives("32767%", 32767),
                   gives("-32768%", -32768), gives("40000&", 40000), gives("2147483647&", 2147483647.0f),
                   gives("-2147483648&", -2147483648.0f), gives(joined({std::string(40, '0'), "12%"}), 12),
                   gives("1E38#", 1e38f), mismatches("12.5%"), mismatches("40000%"), mismatches("%"),
                   mismatches("3000000000&"), mismatches("12.%"), mismatches("1E2%"), mismatches("1E%"),
                   mismatches("+%"), mismatches("32768%"), mismatches("-32769%"), mismatches("2147483648&"),
                   mismatches("-2147483649&"), mismatches("1E40&"), mismatches(joined({std::string(30, '9'), "&"})),
                   // The suffix test comes before the check of what follows.
                   mismatches("12.5% x"),
                   // A sign followed by "&" is a number without digits with an "&" suffix.
                   mismatches("-&H10")});
}

TEST(SingleField, RadixForm)
{
    expectSingles({gives("&H1F", 31),
                   gives("&h1f", 31),
                   gives("&HFFFF", -1),
                   gives("&HFFFF&", 65535),
                   gives("&O17", 15),
                   gives("&o17", 15),
                   gives("&17", 15),
                   gives("&", 0),
                   gives("&H", 0),
                   gives("&O", 0),
                   gives("&H10", 16),
                   gives("&H8000", -32768),
                   gives("&H10000", 65536),
                   gives("&HFFFFFFFF", -1),
                   gives("&H-1", -1),
                   gives("&H+10", 16),
                   gives("&-17", -15),
                   gives("&H-0", 0),
                   gives("&H-", 0),
                   gives("&H-FFFF", -65535),
                   gives("&H-FFFFFFFF", 1),
                   gives("&H-8000", -32768),
                   gives("&H80000000", -2147483648.0f),
                   gives("&H7FFFFFFF", 2147483648.0f),
                   gives(" &H10 ", 16),
                   gives("&O37777777777", -1),
                   gives("&H000000000001", 1),
                   gives("&H!", 0),
                   gives("&H1F#", 31),
                   gives("&H1000001", 16777216),
                   isRefused("&H 1F"),
                   isRefused("&H1F %"),
                   isRefused("&H1G"),
                   isRefused("&O8"),
                   isRefused("&9"),
                   isRefused("&H -1"),
                   isRefused("& H10"),
                   isRefused("&H1F,"),
                   isRefused("&H1.5")});
}

TEST(SingleField, RadixSuffixes)
{
    expectSingles({gives("&HFFFF%", -1), gives("&HFFFFFFFF%", -1), gives("&H-8000%", -32768), gives("&H1F%", 31),
                   gives("&H7FFFFFFF&", 2147483647.0f), gives("&H-80000000&", -2147483648.0f), gives("&H-1&", -1),
                   mismatches("&HFFFFFFFF&"), mismatches("&H80000000&"), mismatches("&H10000%"),
                   gives("&H8000%", -32768), isRefused("&H8000&%"), mismatches("&%"), mismatches("&H&"),
                   mismatches("&&"), mismatches("&O%"), mismatches("&H-%")});
}

// The digits of a radix number may need at most 32 bits; the digit that
// overflows stays unread, so the answer is refused however many digits follow.
TEST(SingleField, RadixDigitsBeyondThirtyTwoBits)
{
    expectSingles({gives("&HFFFFFFFF", -1), isRefused("&H100000000"), isRefused("&H1000000000"),
                   isRefused("&H100000000&"), isRefused("&O40000000000"),
                   isRefused(joined({"&", std::string(250, '7')}))});
}

TEST(SingleField, AbsurdlyLongNumbers)
{
    const std::string ones(255, '1');
    // 18 significant digits are read; the others before the point multiply by ten.
    const float eighteenOnes = exact::decimalToSingle(111111111111111111u, 0).value;
    expectSingles({overflows(std::string(255, '9')),
                   gives(ones.substr(0, 38), exact::decimalToSingle(111111111111111111u, 20).value),
                   gives(ones.substr(0, 18), eighteenOnes),
                   gives(joined({ones.substr(0, 18), ".", std::string(236, '9')}), eighteenOnes),
                   gives(joined({".", ones.substr(0, 254)}), exact::decimalToSingle(111111111111111111u, -18).value),
                   gives(joined({"0.", std::string(252, '0'), "1"}), 0),
                   gives(joined({ones.substr(0, 240), "E-230"}), exact::decimalToSingle(111111111111111111u, -8).value),
                   gives(joined({"-", ones.substr(0, 200), "E-00000000000000000000000000000000195"}),
                         -exact::decimalToSingle(111111111111111111u, -13).value),
                   overflows("1E99999999999999999999"), overflows("-1E99999999999999999999"),
                   overflows("1E+99999999999999999999"), gives("1E-99999999999999999999", 0),
                   gives("-1E-99999999999999999999", -0.0f),
                   gives(joined({ones.substr(0, 200), "E-99999999999999999999"}), 0),
                   overflows(joined({".", std::string(200, '0'), "1E99999999999999999999"})),
                   overflows(joined({std::string(200, '1'), "E99999999999999999999"}))});
}

// ---- The typed decimal against the exact reference ----

struct Rendering {
    std::string line;
    std::uint64_t digits = 0;
    std::int32_t power = 0;
    bool negative = false;
};

// A random decimal answer whose significant digits and power of ten are known
// by construction: leading zeros, a point anywhere, digits beyond the 18th,
// an exponent in any of its letters, blanks in between.
Rendering randomDecimal(std::mt19937_64& random)
{
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<std::uint64_t>(n)); };
    Rendering r;
    int count = 1 + below(18);
    std::string significant(1, static_cast<char>('1' + below(9)));
    for (int i = 1; i < count; ++i) significant += static_cast<char>('0' + below(10));
    for (char c : significant) r.digits = r.digits * 10 + static_cast<std::uint64_t>(c - '0');
    int zeros = below(4);
    int extra = count == 18 && below(2) ? 1 + below(10) : 0;
    std::string all = std::string(static_cast<std::size_t>(zeros), '0') + significant;
    for (int i = 0; i < extra; ++i) all += static_cast<char>('0' + below(10));
    int length = static_cast<int>(all.size());
    int point = below(3) ? below(length + 1) : length;
    bool hasPoint = point < length || below(2);
    // Places of the number's digits after the point, and digits beyond the
    // 18th before it.
    int firstSignificant = zeros, endSignificant = zeros + count;
    int zerosAfter = std::max(0, zeros - point);
    int significantAfter = std::max(0, endSignificant - std::max(point, firstSignificant));
    int extraBefore = std::max(0, std::min(point, length) - endSignificant);
    // Aim mostly at the single range, sometimes well beyond it.
    int magnitude = below(8) ? below(100) - 52 : below(700) - 350;
    r.power = magnitude - (count - 1);
    int exponent = r.power - extraBefore + significantAfter + zerosAfter;
    bool hasExponent = exponent != 0 || below(2);
    r.negative = below(2);

    std::string text;
    if (r.negative)
        text += '-';
    else if (below(4) == 0)
        text += '+';
    for (int i = 0; i <= length; ++i) {
        if (i == point && hasPoint) text += '.';
        if (i < length) text += all[static_cast<std::size_t>(i)];
    }
    if (hasExponent) {
        text += "EeDd"[below(4)];
        if (exponent < 0)
            text += '-';
        else if (below(2))
            text += '+';
        text += std::string(static_cast<std::size_t>(below(3)), '0') + std::to_string(std::abs(exponent));
    }
    // Blanks before, after and between the characters.
    for (const char c : text) {
        if (below(8) == 0) r.line += ' ';
        r.line += c;
    }
    if (below(4) == 0) r.line += ' ';
    return r;
}

// KELVARO_FIELD_SAMPLE=n checks n answers instead, for a long run; the sample
// is the same for the same n.
long sampleSize()
{
    const char* wanted = std::getenv("KELVARO_FIELD_SAMPLE");
    long n = wanted ? std::atol(wanted) : 0;
    return n > 0 ? n : 20000;
}

void expectRandomDecimalsMatchTheExactRule()
{
    std::mt19937_64 random(20240515);
    int overflowCount = 0, subnormalCount = 0;
    const long count = sampleSize();
    for (long i = 0; i < count; ++i) {
        Rendering r = randomDecimal(random);
        SCOPED_TRACE("answer \"" + r.line + "\" = " + std::to_string(r.digits) + "E" + std::to_string(r.power));
        exact::DecimalSingle expected = exact::decimalToSingle(r.digits, r.power);
        FieldResult got = convertField(r.line, FieldKind::single);
        if (expected.overflow) {
            ++overflowCount;
            ASSERT_EQ(got.outcome, Outcome::runTimeError);
            ASSERT_EQ(got.errorNumber, overflowErrorNumber);
        } else {
            float value = r.negative ? -expected.value : expected.value;
            if (value != 0 && std::abs(value) < std::numeric_limits<float>::min()) ++subnormalCount;
            ASSERT_EQ(got.outcome, Outcome::accepted);
            ASSERT_EQ(bitsOf(got.single), bitsOf(value)) << got.single << " instead of " << value;
        }
    }
    // The sample reaches both ends of the range.
    EXPECT_GT(overflowCount, 100);
    EXPECT_GT(subnormalCount, 100);
}

TEST(SingleField, RandomDecimalsMatchTheExactRule) { expectRandomDecimalsMatchTheExactRule(); }

// Random answers in the plain form, compared with the exact rule.
TEST(SingleField, RandomPlainNumbersMatchTheExactRule)
{
    std::mt19937_64 random(20240601);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<std::uint64_t>(n)); };
    for (long i = 0; i < sampleSize(); ++i) {
        const int count = 1 + below(18);
        std::string digitText;
        std::uint64_t digits = 0;
        for (int k = 0; k < count; ++k) {
            const int digit = k < below(3) ? 0 : below(10);
            digitText += static_cast<char>('0' + digit);
            digits = digits * 10 + static_cast<std::uint64_t>(digit);
        }
        const int places = below(2) ? below(count + 1) : 0;
        const bool point = places > 0 || below(4) == 0;
        const bool negative = below(4) == 0;
        std::string line(static_cast<std::size_t>(below(2)), ' ');
        if (negative) line += '-';
        line += digitText.substr(0, static_cast<std::size_t>(count - places));
        if (point) line += '.';
        line += digitText.substr(static_cast<std::size_t>(count - places));
        line += std::string(static_cast<std::size_t>(below(2)), ' ');
        SCOPED_TRACE("answer \"" + line + "\"");
        // No significant digit gives +0, whatever the sign.
        float value = 0;
        if (digits != 0) value = exact::decimalToSingle(digits, -places).value * (negative ? -1.0f : 1.0f);
        const FieldResult got = convertField(line, FieldKind::single);
        ASSERT_EQ(got.outcome, Outcome::accepted);
        ASSERT_EQ(bitsOf(got.single), bitsOf(value)) << got.single << " instead of " << value;
    }
}

// The reference itself, on values whose single is known.
TEST(ExactReference, KnownSingles)
{
    EXPECT_EQ(bitsOf(exact::decimalToSingle(1, -1).value), bitsOf(0.1f));
    EXPECT_EQ(bitsOf(exact::decimalToSingle(34028235, 31).value), bitsOf(largestSingle));
    EXPECT_TRUE(exact::decimalToSingle(34028236, 31).overflow);
    EXPECT_EQ(bitsOf(exact::decimalToSingle(14, -46).value), bitsOf(std::numeric_limits<float>::denorm_min()));
    EXPECT_EQ(exact::decimalToSingle(7, -46).value, 0.0f);
    EXPECT_EQ(exact::decimalToSingle(16777217, 0).value, 16777216.0f);
    EXPECT_TRUE(exact::decimalToSingle(1, 308).overflow);
    EXPECT_TRUE(exact::decimalToSingle(1, 5000).overflow);
    EXPECT_EQ(exact::decimalToSingle(1, -5000).value, 0.0f);
}

// ---- Text fields ----

struct TextCase {
    std::string line;
    bool accepted;
    std::string text;
};

TEST(TextField, RepeatAnswersAndNames)
{
    const std::vector<TextCase> cases = {{"Y", true, "Y"},
                                         {"y", true, "y"},
                                         {"Y ", true, "Y"},
                                         {" y", true, "y"},
                                         {"\"Y\"", true, "Y"},
                                         {"\"Y \"", true, "Y "},
                                         {"Y,N", false, ""},
                                         {"yes", true, "yes"},
                                         {"YES", true, "YES"},
                                         {"Alpha, Beta", false, ""},
                                         {"\"Alpha, Beta\"", true, "Alpha, Beta"},
                                         {"", true, ""},
                                         {"   ", true, ""},
                                         {"\"abc", true, "abc"},
                                         {"\"", true, ""},
                                         {"\"\"", true, ""},
                                         {" \"Y\" ", true, "Y"},
                                         {"\" Y", true, " Y"},
                                         {"\"Y\" x", false, ""},
                                         {"\"Y\",", false, ""},
                                         {"\"Y\"\"", false, ""},
                                         {"ab\"c", true, "ab\"c"},
                                         {"ab \"c\" ", true, "ab \"c\""},
                                         {"a b  ", true, "a b"},
                                         {",", false, ""},
                                         {"a,", false, ""},
                                         {" ,", false, ""},
                                         {"\tY", true, "\tY"},
                                         {"Y\t", true, "Y\t"},
                                         {"\x01 \xFF", true, "\x01 \xFF"},
                                         {std::string(255, 'x'), true, std::string(255, 'x')}};
    for (const TextCase& c : cases) {
        SCOPED_TRACE("answer \"" + c.line + "\"");
        FieldResult r = convertField(c.line, FieldKind::text);
        if (!c.accepted) {
            EXPECT_EQ(r.outcome, Outcome::refused);
            continue;
        }
        ASSERT_EQ(r.outcome, Outcome::accepted);
        EXPECT_EQ(r.text, c.text);
        // The field is a view into the answer line itself.
        EXPECT_GE(r.text.data(), c.line.data());
        EXPECT_LE(r.text.data() + r.text.size(), c.line.data() + c.line.size());
    }
}

TEST(FieldConversion, AllocatesNothing)
{
    const std::vector<std::string> lines = {
        "",        "1 234.50",    std::string(255, '9'), "1E400",       "12.5%",
        "&HFFFF&", "&H100000000", "\"Alpha, Beta\"",     "Alpha, Beta", std::string(255, ' '),
        "Y "};
    long before = allocationCount.load();
    for (const std::string& line : lines) {
        convertField(line, FieldKind::single);
        convertField(line, FieldKind::text);
    }
    EXPECT_EQ(allocationCount.load(), before);
}

// Under NO87 the program's own arithmetic scales the digits; the answers
// must come out the same. The choice holds for the rest of this program's
// run, and every test here expects the same results in either arithmetic.
TEST(SingleField, RandomDecimalsMatchTheExactRuleInTheSoftwareArithmetic)
{
    useSoftwareArithmetic();
    ASSERT_TRUE(softwareArithmeticInUse());
    expectRandomDecimalsMatchTheExactRule();
}

}  // namespace
}  // namespace kelvaro
