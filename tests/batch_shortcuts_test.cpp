// The short ways of a batch run, each at and past its bound on both sides,
// through the program itself (answers from a file, output into a file):
// - a typed whole number of up to 24 bits is a single as it stands; above
//   2^53 the conversion to double rounds first, and a number of more than 18
//   digits keeps its first 18 (the plain reading takes at most 18 digits);
// - whole numbers below 10^7 are displayed by a short way;
// - a first run of characters that fits the line is taken at once, with
//   the key after it (up to 255 characters), and runs are found eight bytes
//   at a time.
// Numbers are checked against the exact references; the runs of characters
// against the same input given a byte at a time, which takes none of the
// short ways.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/exact_conversion.h"
#include "support/exact_display.h"
#include "support/input_in_pieces.h"
#include "support/pty_session.h"

namespace kelvaro::test {
namespace {

// What one pass wrote about its present value: the display form after
// "selling for", and the lines of the two figures.
struct PassReport {
    std::string name;
    std::string presentValue;
    std::string firstFigure;
    std::string secondFigure;
};

std::string lineFrom(const std::string& text, std::size_t at)
{
    const std::size_t end = text.find("\r\n", at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

std::vector<PassReport> reportsOf(const std::string& output)
{
    constexpr std::string_view selling = " is, at this time, selling for";
    std::vector<PassReport> reports;
    for (std::size_t at = output.find(selling); at != std::string::npos; at = output.find(selling, at + 1)) {
        PassReport report;
        const std::size_t lineStart = output.rfind("\r\n", at);
        report.name = output.substr(lineStart + 2, at - lineStart - 2);
        report.presentValue = lineFrom(output, at + selling.size());
        const std::size_t first = output.find("(1)", at);
        const std::size_t second = output.find("(2)", at);
        if (first != std::string::npos) report.firstFigure = lineFrom(output, first);
        if (second != std::string::npos) report.secondFigure = lineFrom(output, second);
        reports.push_back(report);
    }
    return reports;
}

RedirectedRun runBatch(const std::string& input)
{
    RedirectOptions options = redirectedOptions();
    options.input = input;
    options.stdinIsFile = true;
    options.stdoutIsFile = true;
    options.timeout = 60s;
    return runRedirected(options);
}

// A typed number and what the reading rule makes of it: its first 18
// significant digits as an integer, and the power of ten that scales them.
struct TypedNumber {
    std::string text;
    std::uint64_t digits;
    std::int32_t power;
    bool negative = false;
};

float referenceValue(const TypedNumber& number)
{
    const exact::DecimalSingle single = exact::decimalToSingle(number.digits, number.power);
    EXPECT_FALSE(single.overflow) << number.text;
    return number.negative ? -single.value : single.value;
}

// The exact decimal text of a single, which reads as that single again.
std::string exactText(float value) { return exact::exactDecimalValue(value); }

std::string passName(std::size_t index)
{
    std::string name = "N";
    name += std::to_string(index);
    return name;
}

// Each number typed as a present value, with the exact single it must give
// typed as the high and the low: the display form is the exact reference's,
// and both figures are zero exactly when the typed number gave that single.
void expectTheReferences(const std::vector<TypedNumber>& numbers)
{
    std::string input = "zero\r1\r1\r1\r";
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const std::string exact = exactText(std::fabs(referenceValue(numbers[i])));
        const std::string sign = numbers[i].negative ? "-" : "";
        input += "Y\r";  // another pass
        input += passName(i);
        input += '\r';
        for (const std::string& answer : {numbers[i].text, sign + exact, sign + exact}) input += answer + "\r";
    }
    input += "N\r";
    const RedirectedRun run = runBatch(input);
    const std::size_t tail = std::min<std::size_t>(run.standardOutput.size(), 600);
    ASSERT_TRUE(run.status.exitedWith(0)) << run.status.describe() << "\n"
                                          << run.standardOutput.substr(run.standardOutput.size() - tail);
    const std::vector<PassReport> reports = reportsOf(run.standardOutput);
    ASSERT_EQ(reports.size(), numbers.size() + 1);
    const PassReport& zero = reports[0];
    ASSERT_NE(zero.firstFigure.find(" 0 %"), std::string::npos) << zero.firstFigure;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const PassReport& report = reports[i + 1];
        const float expected = referenceValue(numbers[i]);
        SCOPED_TRACE(std::string("typed \"").append(numbers[i].text).append("\", exactly ") +
                     exact::exactDecimalValue(expected));
        EXPECT_EQ(report.name, passName(i));
        EXPECT_EQ(report.presentValue, exact::exactNumberText(expected) + " ");
        EXPECT_EQ(report.firstFigure, zero.firstFigure);
        EXPECT_EQ(report.secondFigure, zero.secondFigure);
    }
}

TypedNumber whole(std::uint64_t value) { return {std::to_string(value), value, 0}; }

// Whole numbers about 2^24, where the short way ends: 2^24 + 1 and 2^24 + 3
// are ties, to even.
TEST(TypedWholeNumber, AboutTwoToThe24)
{
    std::vector<TypedNumber> numbers;
    for (std::uint64_t n = (1u << 24) - 3; n <= (1u << 24) + 5; ++n) numbers.push_back(whole(n));
    numbers.push_back(whole((1u << 25) + 1));
    numbers.push_back(whole((1u << 25) + 2));
    numbers.push_back(whole((1u << 25) + 6));
    numbers.push_back({"-16777217", 16777217, 0, true});
    expectTheReferences(numbers);
}

// From 2^53 up to 18 digits the conversion to double rounds before the one
// to single: a number just beside a single's tie rounds to the tie in the
// double, and the tie then to even. The table holds numbers where rounding
// once, straight to single, would give the other single.
TEST(TypedWholeNumber, FromTwoToThe53UpTo18Digits)
{
    std::vector<TypedNumber> numbers;
    int onceWouldDiffer = 0;
    for (int exponent : {53, 54, 55, 58, 59}) {
        const std::uint64_t ulp = std::uint64_t{1} << (exponent - 23);  // of the single
        for (std::uint64_t step : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{3}}) {
            const std::uint64_t tie = (std::uint64_t{1} << exponent) + step * ulp + ulp / 2;
            for (std::uint64_t n : {tie - 1, tie, tie + 1, tie + 2, tie - 2}) {
                numbers.push_back(whole(n));
                if (static_cast<float>(n) != referenceValue(numbers.back())) ++onceWouldDiffer;
            }
        }
    }
    numbers.push_back(whole(999999999999999999u));  // 18 digits, the plain reading's last
    numbers.push_back(whole(123456789012345678u));
    ASSERT_GT(onceWouldDiffer, 0) << "no number where the double's rounding matters";
    expectTheReferences(numbers);
}

// Past 18 digits the rest only count for the magnitude: a number of 19
// digits whose last digit decides the double's rounding next to a single's
// tie reads as its first 18 digits times ten.
TEST(TypedWholeNumber, Past18Digits)
{
    std::vector<TypedNumber> numbers;
    int allDigitsWouldDiffer = 0;
    const std::uint64_t ulp = std::uint64_t{1} << 36;             // of a single from 2^59 to 2^60
    for (std::uint64_t step = 6200000; step < 6200006; ++step) {  // from 1.0000E+18
        const std::uint64_t tie = (std::uint64_t{1} << 59) + step * ulp + ulp / 2;
        for (std::uint64_t above = 60; above < 75; ++above) {
            const std::uint64_t n = tie + above;  // 19 digits
            numbers.push_back({std::to_string(n), n / 10, 1});
            if (exact::decimalToSingle(n, 0).value != referenceValue(numbers.back())) ++allDigitsWouldDiffer;
        }
    }
    ASSERT_GT(allDigitsWouldDiffer, 0) << "no number where the 19th digit matters";
    numbers.push_back({"99999999999999999999", 999999999999999999u, 2});
    numbers.push_back({"12345678901234567890123", 123456789012345678u, 5});
    expectTheReferences(numbers);
}

// The plain reading (blanks, a sign, digits with one point, at most 18
// digits with the leading zeros) and the full one on either side of it.
TEST(TypedNumber, PlainFormsAndTheirNeighbours)
{
    expectTheReferences({
        {"  +1234.5  ", 12345, -1},
        {"-16777215.5", 167772155, -1, true},
        {".5", 5, -1},
        {"7.", 7, 0},
        {"12345678901234567.8", 123456789012345678u, -1},   // 18 digits: plain
        {"1234567890123456.789", 123456789012345678u, -2},  // 19: the last one dropped
        {"000000000000000016777217", 16777217, 0},          // 24 with the zeros: not plain
        {"0000000000000000.16777217", 16777217, -8},        // the zeros after the point hold places
        {"000000000000000001", 1, 0},                       // 18 with the zeros: plain
        {"0.000000000000000000000000000001", 1, -30},       // 31 digits, 1 significant
        {"16777217 ", 16777217, 0},
        {" 1 6777217", 16777217, 0},  // blanks inside: the full reading skips them
        {"1e7", 1, 7},
        {"9.999999E+24", 9999999, 18},
    });
}

// Decimal fractions whose quotient's 64th bit decides: rounded to 63 bits
// it would reach the middle between two doubles, which lies on a single's
// tie, and the tie would go the other way. Each has digits that, scaled to
// the power of ten's leading bit, lie below it: the quotient then needs the
// digits moved up the full 64 places (found by an exact search).
TEST(TypedNumber, FractionsWhoseQuotientsLastBitDecides)
{
    expectTheReferences({
        {"0.00146489375038072456", 146489375038072456u, -20},
        {"0.00146494730142876495", 146494730142876495u, -20},
        {".187501184642314897", 187501184642314897u, -18},
        {"0.187504999339580522", 187504999339580522u, -18},
        {"0.0144116836600005618", 144116836600005618u, -19},
        {"0.0144126764498651019", 144126764498651019u, -19},
        {".750000923871993963", 750000923871993963u, -18},
        {"0.750008553266525213", 750008553266525213u, -18},
        {"0.0576467346400022472", 576467346400022472u, -19},
        {"0.0576470475643873180", 576470475643873180u, -19},
    });
}

// Numbers times a power of ten whose product's rounding to 64 bits
// decides: the bits below the 64 kept ones lie below half of the last,
// and rounding up would reach the middle between two doubles that lies on
// a single's tie (found by an exact search).
TEST(TypedNumber, ProductsWhoseRoundingTo64BitsDecides)
{
    expectTheReferences({
        {"199391163523222370E+19", 199391163523222370u, 19},
        {"199391702274727467E19", 199391702274727467u, 19},
        {"159511358931833613E+20", 159511358931833613u, 20},
        {"1.59512930818577896E+37", 159512930818577896u, 20},
        {"255213387642267319E+21", 255213387642267319u, 21},
        {"255216997911176769D+21", 255216997911176769u, 21},
    });
}

// Whole numbers below 10^7 are displayed by the short way, in four or eight
// digit lanes; at 10^7 and beyond, and for any fraction, the general one.
TEST(DisplayedNumber, TheShortWayForWholeNumbersAndItsNeighbours)
{
    std::vector<TypedNumber> numbers;
    for (std::uint64_t n :
         {1u,       9u,        10u,       99u,       100u,      999u,      1000u,     9999u,    10000u,
          10001u,   99999u,    100000u,   999999u,   1000000u,  1048576u,  8388607u,  8388608u, 9999998u,
          9999999u, 10000000u, 10000001u, 10000005u, 10000010u, 99999999u, 100000000u})
        numbers.push_back(whole(n));
    numbers.push_back({"-1", 1, 0, true});
    numbers.push_back({"-9999999", 9999999, 0, true});
    numbers.push_back({"-10000000", 10000000, 0, true});
    numbers.push_back({"0.5", 5, -1});
    numbers.push_back({"1.5", 15, -1});
    numbers.push_back({"9999.5", 99995, -1});
    numbers.push_back({"8388607.5", 83886075, -1});
    numbers.push_back({"9999999.5", 99999995, -1});  // rounds to a whole number
    numbers.push_back({"0.9999999", 9999999, -7});
    expectTheReferences(numbers);
}

// ---- runs of characters --------------------------------------------------------

std::string letters(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

// The answers given to the present value's question, none of them a
// number: each is answered with "Redo from start" and the question again,
// after the stream has shown it. Then a pass that ends normally.
std::string redoneAnswers(const std::vector<std::string>& answers)
{
    std::string input = "ACME\r";
    for (const std::string& answer : answers) input += answer;
    return input + "1\r1\r1\rN\r";
}

void expectTheSameAsByteByByte(const std::string& input)
{
    const RedirectedRun run = runBatch(input);
    ASSERT_FALSE(run.standardOutput.empty());
    std::string fromFile = run.standardOutput;
    if (!run.status.exitedWith(0)) fromFile += std::string("(").append(run.status.describe()).append(")");
    const std::string byteByByte = runWithInputInPieces(input, 1);
    EXPECT_EQ(fromFile, byteByByte);
}

// A first run of 254, 255 and 256 characters, followed by Enter, by keys
// that edit it (Backspace, Left, Esc, a refused code), by a break, or by the
// end of the input; as the name (a text field) and as answers that are no
// number.
class FirstRunOfAnAnswer : public ::testing::TestWithParam<std::size_t> {};

TEST_P(FirstRunOfAnAnswer, AtTheLineLimitGivesWhatItsBytesOneByOneGive)
{
    const std::string run = letters(GetParam());
    expectTheSameAsByteByByte(run + "\r" +
                              redoneAnswers({run + "\r", run + "\x08\r",
                                             run + "\x1d"
                                                   "x\r",
                                             run + "\x1b"
                                                   "x\r",
                                             run + std::string(1, '\0') + "\r"}));
    expectTheSameAsByteByByte(run + "\x03");
    expectTheSameAsByteByByte("ACME\r" + run);
}

INSTANTIATE_TEST_SUITE_P(Lengths, FirstRunOfAnAnswer, ::testing::Values(254u, 255u, 256u),
                         [](const auto& info) { return "Of" + std::to_string(info.param); });

// Runs of 7, 8, 9, 15, 16 and 17 characters, about the eight-byte steps in
// which runs are found, with a byte of another kind at each place: one that
// ends the run and edits (Backspace), and one that is dropped (253).
TEST(CharacterRunSteps, AByteOfAnotherKindAtEachPlaceGivesWhatTheBytesOneByOneGive)
{
    std::vector<std::string> answers;
    for (std::size_t length : {7u, 8u, 9u, 15u, 16u, 17u}) {
        for (std::size_t place = 0; place < length; ++place) {
            for (char other : {'\x08', '\xfd'}) {
                std::string answer = letters(length);
                answer[place] = other;
                answers.push_back(answer + "\r");
            }
        }
    }
    expectTheSameAsByteByByte(redoneAnswers(answers));
}

}  // namespace
}  // namespace kelvaro::test
