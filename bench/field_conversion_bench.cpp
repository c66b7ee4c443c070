// Reading typed prices: convertField against the standard library's float
// parser on the same answers, in the same run. The figure that counts is the
// ratio printed at the end (target: at most 2).
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "console/field_conversion.h"

namespace {

// Plain answers to the price questions. std::from_chars reads "1 234.50"
// only up to its blank; convertField reads it whole.
const std::vector<std::string_view> answers = {
    "80",       "123.45", "1 234.50", "0.001", "3.4028235E38", "42",      "7.5",
    "1000000",  "19.99",  "0.5",      "250",   "99.875",       "1E-3",    "65536",
    "12345.67", "3",      ".25",      "100",   "0.1",          "5000.01",
};

void convertFieldOnAnswers(benchmark::State& state) {
    for (auto _ : state) {
        for (std::string_view answer : answers) {
            kelvaro::FieldResult r = kelvaro::convertField(answer, kelvaro::FieldKind::single);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(answers.size()));
}
BENCHMARK(convertFieldOnAnswers);

void fromCharsOnAnswers(benchmark::State& state) {
    for (auto _ : state) {
        for (std::string_view answer : answers) {
            float value = 0;
            auto r = std::from_chars(answer.data(), answer.data() + answer.size(), value);
            benchmark::DoNotOptimize(value);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(answers.size()));
}
BENCHMARK(fromCharsOnAnswers);

// The console report, and the ratio of the two times at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto ours = times_.find("convertFieldOnAnswers");
        auto theirs = times_.find("fromCharsOnAnswers");
        if (ours != times_.end() && theirs != times_.end() && theirs->second > 0)
            std::printf("ratio convertField / std::from_chars: %.2f (target: at most 2)\n",
                        ours->second / theirs->second);
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
