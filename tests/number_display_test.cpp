// The display form of singles: the worked examples, and the production
// digits against the exact rational reference over a wide spread of bit
// patterns and every kind of boundary the rules have.
#include "console/number_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/exact_display.h"

namespace kelvaro {
namespace {

std::string displayForm(float value) { return std::string(formatSingle(value).view()) + " "; }

float fromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }
std::uint32_t toBits(float value) { return std::bit_cast<std::uint32_t>(value); }
bool isFinite(std::uint32_t bits) { return (bits & 0x7F800000u) != 0x7F800000u; }

// The single that a decimal denotes, rounded to nearest; the decimal given in
// pieces.
float single(std::initializer_list<std::string_view> pieces)
{
    std::string decimal;
    for (std::string_view piece : pieces) decimal.append(piece);
    return std::strtof(decimal.c_str(), nullptr);
}

struct Example {
    float value;
    const char* exactValue;  // leading digits of the single's exact value; "" where it is the decimal itself
    const char* displayForm;
};

const Example kExamples[] = {
    {0.0f, "", " 0 "},
    {-0.0f, "", " 0 "},
    {1.0f, "", " 1 "},
    {-1.0f, "", "-1 "},
    {100.0f, "", " 100 "},
    {50.0f, "", " 50 "},
    {12.5f, "", " 12.5 "},
    {-3.25f, "", "-3.25 "},
    {0.5f, "", " .5 "},
    {0.1f, "0.100000001490116119384765625", " .1 "},
    {1.0f / 3.0f, "0.3333333432674407958984375", " .3333333 "},
    {2.0f / 3.0f, "0.666666686534881591796875", " .6666667 "},
    {-2.0f / 3.0f, "-0.666666686534881591796875", "-.6666667 "},
    {26.666666f, "26.6666660308837890625", " 26.66667 "},
    {123456.75f, "", " 123456.8 "},
    {1234567.0f, "", " 1234567 "},
    {1234567.5f, "", " 1234568 "},
    {1048576.5f, "", " 1048577 "},
    {12345678.0f, "", " 1.234568E+07 "},
    {10000000.0f, "", " 1E+07 "},
    {16777216.0f, "", " 1.677722E+07 "},
    {0.0001f, "0.0000999999974737875163555145263671875", " .0001 "},
    {0.0000001f, "0.000000100000001168609742", " .0000001 "},
    {0.00000015f, "0.000000150000005305628292", " 1.5E-07 "},
    {0.0000123f, "0.0000122999999803141690", " .0000123 "},
    {0.000012345f, "0.0000123449999591684900", " 1.2345E-05 "},
    {0.01234567f, "0.01234566979110240936279296875", " 1.234567E-02 "},
    {0.09999999f, "0.099999986588954925537109375", " 9.999999E-02 "},
    {0.0000000001f, "0.000000000100000001335143196", " 1E-10 "},
    {fromBits(0x7F7FFFFFu), "340282346638528859811704183484516925440", " 3.402823E+38 "},
    {fromBits(0x00000001u), "", " 1.401298E-45 "},
    // Halves away from zero, and the switch to exponent notation.
    {-0.6666667f, "", "-.6666667 "},
    {9999999.0f, "", " 9999999 "},
    {-12345678.0f, "", "-1.234568E+07 "},
};

TEST(NumberDisplay, WorkedExamples)
{
    for (const Example& example : kExamples) {
        SCOPED_TRACE(example.displayForm);
        if (*example.exactValue != '\0') {
            // The test holds the single the example means.
            EXPECT_EQ(exact::exactDecimalValue(example.value).rfind(example.exactValue, 0), 0u)
                << exact::exactDecimalValue(example.value);
        }
        EXPECT_EQ(displayForm(example.value), example.displayForm);
        EXPECT_EQ(exact::exactNumberText(example.value) + " ", example.displayForm);
    }
    // The smallest positive single, 1.40129846432481707… × 10^-45.
    EXPECT_EQ(exact::exactDecimalValue(fromBits(0x00000001u))
                  .rfind(std::string("0.").append(44, '0').append("140129846432481707"), 0),
              0u);
}

// The fast digits against the exact ones for a set of patterns, in threads.
struct Comparison {
    std::uint64_t compared = 0;
    std::uint64_t mismatches = 0;
    std::uint64_t ambiguousPlaces = 0;
    std::vector<std::string> firstFaults;
};

Comparison compare(std::uint64_t count, const std::function<std::uint32_t(std::uint64_t)>& pattern)
{
    Comparison total;
    std::mutex lock;
    std::atomic<std::uint64_t> next{0};
    constexpr std::uint64_t kBlock = 4096;
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 6u);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            Comparison mine;
            for (std::uint64_t start; (start = next.fetch_add(kBlock)) < count;) {
                for (std::uint64_t i = start; i < std::min(count, start + kBlock); ++i) {
                    const std::uint32_t bits = pattern(i);
                    if (!isFinite(bits)) continue;
                    const float value = fromBits(bits);
                    const NumberText fast = formatSingle(value);
                    const exact::ExactDisplay slow = exact::exactDisplay(value);
                    ++mine.compared;
                    if (slow.placeChoices != 1) ++mine.ambiguousPlaces;
                    // The sixteen digits are checked on their own too: a wrong
                    // cut there seldom shows in the seven digits.
                    const SixteenDigits sixteen = value != 0.0f ? sixteenDigitsOf(value) : SixteenDigits{0, 0};
                    if (fast.length > 13 || fast.view() != slow.numberText ||
                        std::to_string(sixteen.digits) != slow.sixteenDigits || sixteen.place != slow.place) {
                        if (++mine.mismatches <= 10) {
                            char line[160];
                            std::snprintf(line, sizeof line, "%08X: fast \"%.*s\" %llu E%d, exact \"%s\" %s E%d", bits,
                                          fast.length, fast.chars, static_cast<unsigned long long>(sixteen.digits),
                                          sixteen.place, slow.numberText.c_str(), slow.sixteenDigits.c_str(),
                                          slow.place);
                            mine.firstFaults.push_back(line);
                        }
                    }
                }
            }
            std::lock_guard guard(lock);
            total.compared += mine.compared;
            total.mismatches += mine.mismatches;
            total.ambiguousPlaces += mine.ambiguousPlaces;
            total.firstFaults.insert(total.firstFaults.end(), mine.firstFaults.begin(), mine.firstFaults.end());
        });
    }
    for (std::thread& worker : workers) worker.join();
    return total;
}

void expectAgreement(const Comparison& c)
{
    EXPECT_EQ(c.mismatches, 0u);
    EXPECT_EQ(c.ambiguousPlaces, 0u);
    for (const std::string& fault : c.firstFaults) ADD_FAILURE() << fault;
}

Comparison compare(const std::vector<std::uint32_t>& patterns)
{
    return compare(patterns.size(), [&](std::uint64_t i) { return patterns[i]; });
}

// Every 256th pattern, the low byte varied so that all low bits are met: 2^24
// patterns in eight slices, each its own test, so that they run side by side
// and none needs long on a slow machine (an emulator takes minutes for all).
class NumberDisplayStride : public testing::TestWithParam<int> {};

TEST_P(NumberDisplayStride, AgreesWithExactOverItsSliceOfAllPatterns)
{
    constexpr std::uint64_t sliceSize = std::uint64_t{1} << 21;
    const std::uint64_t first = static_cast<std::uint64_t>(GetParam()) * sliceSize;
    const Comparison c = compare(sliceSize, [first](std::uint64_t k) {
        const std::uint64_t i = first + k;
        return static_cast<std::uint32_t>((i << 8) | ((i * 167 + (i >> 8)) & 0xFF));
    });
    // The slices of the largest exponents hold the infinities and NaNs.
    EXPECT_GE(c.compared, sliceSize - sliceSize / 32);
    expectAgreement(c);
}

INSTANTIATE_TEST_SUITE_P(Slices, NumberDisplayStride, testing::Range(0, 8));

TEST(NumberDisplay, AgreesWithExactOnRandomPatterns)
{
    std::vector<std::uint32_t> patterns(1u << 21);
    std::mt19937 random(20261222);
    for (std::uint32_t& p : patterns) p = static_cast<std::uint32_t>(random());
    expectAgreement(compare(patterns));
}

// The patterns of the given singles, their neighbours up to two steps away
// each side, and their negatives.
std::vector<std::uint32_t> withNeighbours(const std::vector<float>& values)
{
    std::vector<std::uint32_t> patterns;
    for (float value : values) {
        const std::uint32_t magnitude = toBits(std::fabs(value));
        for (int step = -2; step <= 2; ++step) {
            const std::int64_t p = static_cast<std::int64_t>(magnitude) + step;
            if (p < 0 || p > 0x7F7FFFFF) continue;
            patterns.push_back(static_cast<std::uint32_t>(p));
            patterns.push_back(static_cast<std::uint32_t>(p) | 0x80000000u);
        }
    }
    return patterns;
}

std::string randomDigits(std::mt19937& random, int count)
{
    std::string digits;
    digits += static_cast<char>('1' + random() % 9);
    for (int i = 1; i < count; ++i) digits += static_cast<char>('0' + random() % 10);
    return digits;
}

TEST(NumberDisplay, AgreesAtPowersOfTen)
{
    // Only here could two powers of ten fit the sixteen-digit step: the
    // neighbours show there is always exactly one.
    std::vector<float> values;
    for (int k = -45; k <= 38; ++k) values.push_back(single({"1e", std::to_string(k)}));
    expectAgreement(compare(withNeighbours(values)));
}

TEST(NumberDisplay, AgreesAtSevenDigitHalves)
{
    std::mt19937 random(7);
    std::vector<float> values;
    for (int k = -45; k <= 38; ++k) {
        const std::string exponent = std::string("e").append(std::to_string(k));
        for (const char* fixed : {"1.0000005", "9.9999995", "5.0000005", "1.2345675", "9.9999985", "4.9999995"}) {
            values.push_back(single({fixed, exponent}));
        }
        for (int i = 0; i < 40; ++i) {
            const std::string d = randomDigits(random, 7);
            values.push_back(single({d.substr(0, 1), ".", d.substr(1), "5", exponent}));
        }
    }
    expectAgreement(compare(withNeighbours(values)));
}

TEST(NumberDisplay, AgreesAtNotationSwitchPoints)
{
    std::vector<float> values = {1e7f,       9999999.0f,    9999999.5f,  99999995.0f, 1e-7f,
                                 1.5e-7f,    9.9999995e-8f, 0.09999999f, 0.01234567f, 0.1234567f,
                                 0.0000001f, 0.00000015f,   1234567.5f,  9999999.4f,  0.99999995f};
    // n digits with the last in place e, for every n and every e near the
    // fixed notation's limits, as written and rounded.
    std::mt19937 random(11);
    for (int n = 1; n <= 7; ++n) {
        for (int e = -16; e <= 9; ++e) {
            for (int i = 0; i < 6; ++i) {
                std::string d = randomDigits(random, n);
                if (d.back() == '0') d.back() = '1' + static_cast<char>(random() % 9);
                values.push_back(single({d, "e", std::to_string(e)}));
                values.push_back(single({d, "4999e", std::to_string(e - 4)}));
                values.push_back(single({d, "5e", std::to_string(e - 1)}));
            }
            const std::string nines(static_cast<std::size_t>(n), '9');
            values.push_back(single({nines, "e", std::to_string(e)}));
            values.push_back(single({nines, "5e", std::to_string(e - 1)}));
        }
    }
    expectAgreement(compare(withNeighbours(values)));
}

TEST(NumberDisplay, AgreesWhereTheCutIsHardest)
{
    // Found by the exhaustive tool: the singles whose (f + b) × 10^16 lies
    // closest to a whole number (down to 1.5E-10 of the sixteenth digit), and
    // the one single whose digits beyond the seventh come out 499999999
    // without it being a half.
    std::vector<float> values = {
        fromBits(0x78BC6541u), fromBits(0x24227963u), fromBits(0x7551B84Du), fromBits(0x73A7C6A4u),
        fromBits(0x147A3D8Cu), fromBits(0x0555F2E3u), fromBits(0x72394926u), fromBits(0x2F899C4Au),
        fromBits(0x0235FE6Fu), fromBits(0x6B0FA62Du), fromBits(0x1A980F89u), fromBits(0x0B87A5D6u),
        fromBits(0x322BBA0Bu), fromBits(0x734FE3B1u), fromBits(0x12753DB0u), fromBits(0x1419468Eu),
        fromBits(0x79E9EC8Au), fromBits(0x26955B16u), fromBits(0x0719D39Du), fromBits(0x24F32153u),
        fromBits(0x71667E3Cu), fromBits(0x33CF6C87u), fromBits(0x3225F06Cu), fromBits(0x07EDD7D6u),
    };
    for (float value : values) EXPECT_LT(exact::exactDisplay(value).cutMargin, 1e-8) << toBits(value);
    values.push_back(fromBits(0x614DE861u));
    EXPECT_EQ(exact::exactDisplay(fromBits(0x614DE861u)).sixteenDigits, "2373954499999999");
    EXPECT_EQ(displayForm(fromBits(0x614DE861u)), " 2.373954E+20 ");
    expectAgreement(compare(withNeighbours(values)));
}

TEST(NumberDisplay, AgreesAtTheEndsOfTheRange)
{
    std::vector<std::uint32_t> patterns;
    for (std::uint32_t p = 0; p < 4096; ++p) patterns.push_back(p);                   // ±0 and the smallest subnormals
    for (std::uint32_t p = 0x007FF000u; p < 0x00801000u; ++p) patterns.push_back(p);  // subnormal to normal
    for (std::uint32_t p = 0x7F7FF000u; p <= 0x7F7FFFFFu; ++p) patterns.push_back(p);  // up to the largest single
    std::mt19937 random(3);
    for (int i = 0; i < 100000; ++i) patterns.push_back(static_cast<std::uint32_t>(random() & 0x007FFFFFu));
    const std::size_t positives = patterns.size();
    for (std::size_t i = 0; i < positives; ++i) patterns.push_back(patterns[i] | 0x80000000u);
    expectAgreement(compare(patterns));
}

// Where the short ways hand over: whole numbers of up to seven digits (one
// lane below 10^4, two from there), the places whose digits need only 64
// bits (10^-9 <= |v| < 10^8), and what lies just outside each.
TEST(NumberDisplay, AgreesWhereTheShortWaysHandOver)
{
    const Example kHandOvers[] = {
        {1.0f, "", " 1 "},
        {0.99999994f, "", " .9999999 "},
        {1.0000001f, "", " 1 "},
        {2.0f, "", " 2 "},
        {9.0f, "", " 9 "},
        {10.0f, "", " 10 "},
        {-40.0f, "", "-40 "},
        {999.0f, "", " 999 "},
        {9999.0f, "", " 9999 "},
        {-9999.0f, "", "-9999 "},
        {9999.5f, "", " 9999.5 "},
        {10000.0f, "", " 10000 "},
        {10000.5f, "", " 10000.5 "},
        {10001.0f, "", " 10001 "},
        {1000000.0f, "", " 1000000 "},
        {8388607.5f, "", " 8388608 "},  // the last single with a fraction
        {8388608.0f, "", " 8388608 "},
        {9999999.0f, "", " 9999999 "},
        {-9999999.0f, "", "-9999999 "},
        {10000000.0f, "", " 1E+07 "},
        {16777216.0f, "", " 1.677722E+07 "},
        {16777218.0f, "", " 1.677722E+07 "},
        {99999992.0f, "", " 9.999999E+07 "},  // the largest single below 10^8
        {100000000.0f, "", " 1E+08 "},
        {123456792.0f, "", " 1.234568E+08 "},
        {0.001f, "", " .001 "},
        {1e-9f, "", " 1E-09 "},
        {1.2345678e-9f, "", " 1.234568E-09 "},
        {1e-10f, "", " 1E-10 "},
        {9.876543e-11f, "", " 9.876543E-11 "},
        {1e-11f, "", " 1E-11 "},
    };
    std::vector<float> values;
    for (const Example& example : kHandOvers) {
        SCOPED_TRACE(example.displayForm);
        EXPECT_EQ(displayForm(example.value), example.displayForm);
        EXPECT_EQ(exact::exactNumberText(example.value) + " ", example.displayForm);
        values.push_back(example.value);
    }
    // Every whole number at a change in the count of digits or in the
    // binary exponent, and its neighbouring singles.
    for (std::uint32_t p = 1; p <= 10'000'000; p *= 10) {
        values.push_back(static_cast<float>(p - 1));
        values.push_back(static_cast<float>(p));
    }
    for (int e = 0; e <= 26; ++e) values.push_back(std::ldexp(1.0f, e));
    expectAgreement(compare(withNeighbours(values)));
}

TEST(NumberDisplay, ANumberTextReusedShowsOnlyTheLatest)
{
    // The output keeps one number text for every single it prints.
    const float sequence[] = {-1234567.0f, 5.0f, 0.000012345f, 40.0f, -12.5f, 0.0f, 9999999.0f, 3.25f, 1.0f, -0.0f};
    NumberText text;
    for (float value : sequence) {
        SCOPED_TRACE(value);
        if (!formatWholeNumber(value, text)) formatAnySingle(value, text);
        EXPECT_EQ(std::string(text.displayForm()), exact::exactNumberText(value) + " ");
    }
}

// What the exhaustive tool prints for a range of patterns with the given
// threads, apart from its first line (the range, the threads, the time).
std::string exhaustiveToolReport(unsigned threads, const char* first, const char* last)
{
    const std::string command = std::string(KELVARO_TOOLS_DIR) + "/number_display_exhaustive_tool " +
                                std::to_string(threads) + " " + first + " " + last + " 2>/dev/null";
    FILE* tool = ::popen(command.c_str(), "r");
    if (tool == nullptr) return "(not started)";
    std::string report;
    char block[4096];
    for (std::size_t count; (count = std::fread(block, 1, sizeof block, tool)) > 0;) report.append(block, count);
    const int status = ::pclose(tool);
    if (status != 0) report += "(exit status " + std::to_string(status) + ")";
    return report.substr(std::min(report.size(), report.find('\n') + 1));
}

TEST(NumberDisplayExhaustiveTool, ListsAreTheSameWhateverTheThreads)
{
    // Two of the tool's blocks of patterns from 1.0 up, where many share the
    // smallest margin: which are listed, and in what order, must not depend
    // on which thread met them first.
    const std::string one = exhaustiveToolReport(1, "3F800000", "3F81FFFF");
    const std::string two = exhaustiveToolReport(2, "3F800000", "3F81FFFF");
    EXPECT_EQ(one, two);
    const std::string heading = "closest to the cut after the sixteenth digit (margin in units of that digit):\n";
    const std::size_t list = one.find(heading);
    ASSERT_NE(list, std::string::npos) << one;
    // By margin, then by pattern.
    std::vector<std::pair<double, std::uint32_t>> listed;
    for (std::size_t at = list + heading.size(); one.compare(at, 2, "  ") == 0; at = one.find('\n', at) + 1) {
        unsigned bits = 0;
        double margin = 0;
        ASSERT_EQ(std::sscanf(one.c_str() + at, " %X %lf", &bits, &margin), 2);
        listed.emplace_back(margin, bits);
    }
    ASSERT_EQ(listed.size(), 24u);
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
    EXPECT_EQ(listed[0].first, listed[1].first) << "no patterns of the same margin: the range tells nothing";
}

}  // namespace
}  // namespace kelvaro
