// Reading typed prices: convertField against the standard library's float
// parser on the same answers, in the same run. The figure that counts is the
// ratio printed at the end (target: at most 2).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "arithmetic/decimal_scaling.h"
#include "console/field_conversion.h"

namespace {

// Plain answers to the price questions, with the significant digits and the
// power of ten that each gives. std::from_chars reads "1 234.50" only up to
// its blank; convertField reads it whole.
struct Answer {
    std::string_view line;
    std::uint64_t digits;
    std::int32_t power;
};
const std::vector<Answer> answers = {{"80", 80, 0},
                                     {"123.45", 12345, -2},
                                     {"1 234.50", 123450, -2},
                                     {"0.001", 1, -3},
                                     {"3.4028235E38", 34028235, 31},
                                     {"42", 42, 0},
                                     {"7.5", 75, -1},
                                     {"1000000", 1000000, 0},
                                     {"19.99", 1999, -2},
                                     {"0.5", 5, -1},
                                     {"250", 250, 0},
                                     {"99.875", 99875, -3},
                                     {"1E-3", 1, -3},
                                     {"65536", 65536, 0},
                                     {"12345.67", 1234567, -2},
                                     {"3", 3, 0},
                                     {".25", 25, -2},
                                     {"100", 100, 0},
                                     {"0.1", 1, -1},
                                     {"5000.01", 500001, -2}};

// The same answers with every digit a zero: the same reading, but the value
// is +0 without any scaling.
std::vector<std::string> zeroed()
{
    std::vector<std::string> lines;
    for (const Answer& answer : answers) {
        std::string line(answer.line);
        bool exponent = false;
        for (char& c : line) {
            if (c == 'E') exponent = true;
            if (c >= '1' && c <= '9' && !exponent) c = '0';
        }
        lines.push_back(line);
    }
    return lines;
}
const std::vector<std::string> zeroAnswers = zeroed();

template <typename Lines>
void convertFieldOn(benchmark::State& state, const Lines& lines)
{
    for (auto _ : state) {
        for (const auto& line : lines) {
            kelvaro::FieldResult r = kelvaro::convertField(line, kelvaro::FieldKind::single);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(lines.size()));
}

template <typename Lines>
void fromCharsOn(benchmark::State& state, const Lines& lines)
{
    for (auto _ : state) {
        for (const auto& line : lines) {
            std::string_view text(line);
            float value = 0;
            auto r = std::from_chars(text.data(), text.data() + text.size(), value);
            benchmark::DoNotOptimize(value);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(lines.size()));
}

std::vector<std::string_view> answerLines()
{
    std::vector<std::string_view> lines;
    for (const Answer& answer : answers) lines.push_back(answer.line);
    return lines;
}
const std::vector<std::string_view> lines = answerLines();

void convertFieldOnAnswers(benchmark::State& state) { convertFieldOn(state, lines); }
void fromCharsOnAnswers(benchmark::State& state) { fromCharsOn(state, lines); }
void convertFieldOnZeros(benchmark::State& state) { convertFieldOn(state, zeroAnswers); }
void fromCharsOnZeros(benchmark::State& state) { fromCharsOn(state, zeroAnswers); }
BENCHMARK(convertFieldOnAnswers);
BENCHMARK(fromCharsOnAnswers);
BENCHMARK(convertFieldOnZeros);
BENCHMARK(fromCharsOnZeros);

// The scaling alone, which convertField calls once for each of these answers.
void scaleDecimalOnAnswers(benchmark::State& state)
{
    for (auto _ : state) {
        for (const Answer& answer : answers) {
            kelvaro::ScaledSingle r = kelvaro::scaleDecimal(answer.digits, answer.power);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(answers.size()));
}
BENCHMARK(scaleDecimalOnAnswers);

// The console report, and the ratio of the two times at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        ratio("convertField / std::from_chars", "convertFieldOnAnswers", "fromCharsOnAnswers");
        ratio("the reading alone, on the answers with zero digits", "convertFieldOnZeros", "fromCharsOnZeros");
        ratio("scaleDecimal alone / std::from_chars", "scaleDecimalOnAnswers", "fromCharsOnAnswers");
    }

private:
    void ratio(const char* title, const std::string& ours, const std::string& theirs)
    {
        auto a = times_.find(ours), b = times_.find(theirs);
        if (a != times_.end() && b != times_.end() && b->second > 0)
            std::printf("ratio %s: %.2f (target: at most 2)\n", title, a->second / b->second);
    }

    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
