// formatSingle against the standard library's seven-digit general format over
// the same values: prices as typed, the percentages the figures give, and
// singles from all over the range. The Ratio benchmark times both in turn on
// the same values and reports formatSingle's time as a multiple of
// std::to_chars's (the counter "ratio"; the aim is 1.5 or less).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "console/number_display.h"

namespace {

// Fills 4096 values in three groups: 2048 prices from 0.01 to 9999.99, 1280 percentages, and 768
// singles made from raw random bits. The fixed seed makes the generator give the same sequence on
// every run.
std::vector<float> realisticValues()
{
    std::vector<float> values;
    std::mt19937 random(1985);
    std::uniform_int_distribution<int> cents(1, 999999);
    for (int i = 0; i < 2048; ++i) values.push_back(static_cast<float>(cents(random)) / 100.0f);
    for (int i = 0; i < 1280; ++i) {
        // The added 1 keeps high above zero for the division below. With draws of 9900 and 250000,
        // high is 100, present is 25 and the value stored is 75.
        const float high = static_cast<float>(cents(random)) / 100.0f + 1.0f;
        const float present = high * static_cast<float>(cents(random)) / 1000000.0f;
        values.push_back((high - present) / high * 100.0f);
    }
    while (values.size() < 4096) {
        const auto bits = static_cast<std::uint32_t>(random());
        // An exponent field of all ones means infinity or NaN. Such draws are dropped and drawn
        // again, so the loop runs on the vector's size, not on a count of tries.
        if ((bits & 0x7F800000u) != 0x7F800000u) values.push_back(std::bit_cast<float>(bits));
    }
    // Mixes the three groups, so that neither formatter meets long runs of one kind that the
    // branch predictor could learn.
    std::shuffle(values.begin(), values.end(), random);
    return values;
}

const std::vector<float>& values()
{
    static const std::vector<float> v = realisticValues();
    return v;
}

// The summed length depends on every call's result, which gives the caller one value to keep
// alive.
std::size_t formatAll(const std::vector<float>& v)
{
    std::size_t length = 0;
    for (float x : v) {
        const kelvaro::NumberText text = kelvaro::formatSingle(x);
        benchmark::DoNotOptimize(text.chars);
        length += static_cast<std::size_t>(text.length);
    }
    return length;
}

std::size_t toCharsAll(const std::vector<float>& v)
{
    std::size_t length = 0;
    char buffer[32];
    for (float x : v) {
        // Seven digits with sign, point and exponent, as in -1.234567e-38, take 13 characters, so
        // the buffer cannot overflow and the error code is not looked at.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 7);
        benchmark::DoNotOptimize(buffer);
        length += static_cast<std::size_t>(result.ptr - buffer);
    }
    return length;
}

void FormatSingle(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(formatAll(values()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values().size()));
}
BENCHMARK(FormatSingle);

void ToCharsGeneral7(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(toCharsAll(values()));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values().size()));
}
BENCHMARK(ToCharsGeneral7);

// Both passes run back to back within an iteration, so a change in clock speed or load tends to
// touch both. The counter divides the summed times, which weights long iterations more than a mean
// of ratios would.
void Ratio(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Clock::duration ours{}, standard{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(formatAll(values()));
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(toCharsAll(values()));
        const auto t2 = Clock::now();
        ours += t1 - t0;
        standard += t2 - t1;
    }
    state.counters["ratio"] = static_cast<double>(ours.count()) / static_cast<double>(standard.count());
}
BENCHMARK(Ratio);

}  // namespace

BENCHMARK_MAIN();
