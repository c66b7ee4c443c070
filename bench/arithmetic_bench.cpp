// The cost of a figure and of a typed number's value in each arithmetic, and
// the ratio software / x87 measured side by side in the same run.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>

#include "arithmetic/arithmetic.h"
#include "arithmetic/decimal_scaling.h"
#include "arithmetic/extended_float.h"

namespace {

using kelvaro::ExtendedArithmetic;

struct Operands {
    float x;
    float y;
};

// Prices as they are typed: two decimals, up to a few thousand.
std::array<Operands, 256> prices()
{
    std::array<Operands, 256> all{};
    // The fixed seed gives the same 256 pairs in each run, so timings of different runs and of
    // both arithmetics rest on equal work.
    std::uint64_t state = 12345;
    auto next = [&state] {
        // The unsigned product wraps modulo 2^64, which serves as the generator's modulus. The low
        // bits of such a sequence repeat after short periods, so the shift by 33 keeps the upper
        // 31.
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<std::uint32_t>(state >> 33);
    };
    for (auto& o : all) {
        // The remainder plus 1 lies in 1 to 500000, so prices run from 0.01 to 5000.00. Zero
        // cannot occur, which keeps a division by zero, and the early return it causes, out of the
        // timing.
        o.x = static_cast<float>(next() % 500000 + 1) / 100.0f;
        o.y = static_cast<float>(next() % 500000 + 1) / 100.0f;
    }
    return all;
}

const std::array<Operands, 256> operands = prices();

// Index 0 is the software path; any other is the x87, null where the build has none, so callers
// test the pointer before use.
const ExtendedArithmetic* arithmetic(int index)
{
    return index == 0 ? &kelvaro::softwareExtendedArithmetic() : kelvaro::hardwareExtendedArithmetic();
}

void figures(benchmark::State& state)
{
    const ExtendedArithmetic* path = arithmetic(static_cast<int>(state.range(0)));
    if (path == nullptr) {
        state.SkipWithError("no x87 on this processor");
        return;
    }
    state.SetLabel(path->name());
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index only because the array holds 256 elements, a power of two:
        // after 255 comes 0 again.
        const Operands& o = operands[i++ & 255];
        benchmark::DoNotOptimize(kelvaro::computeFigure(*path, o.x, o.y));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(figures)->Arg(0)->Arg(1);

void typedNumbers(benchmark::State& state)
{
    const ExtendedArithmetic* path = arithmetic(static_cast<int>(state.range(0)));
    if (path == nullptr) {
        state.SkipWithError("no x87 on this processor");
        return;
    }
    state.SetLabel(path->name());
    // 1234.56 and 1.5E-7: a division and a multiplication.
    std::int32_t power = -2;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kelvaro::scaleDecimal(*path, 123456, power));
        // Switching the power in each iteration makes the reported time a mean of both cases.
        power = power == -2 ? 5 : -2;
    }
}
BENCHMARK(typedNumbers)->Arg(0)->Arg(1);

// Nanoseconds per figure in each path, alternating in blocks, and their ratio.
void figureRatio(benchmark::State& state)
{
    const ExtendedArithmetic* hardware = kelvaro::hardwareExtendedArithmetic();
    if (hardware == nullptr) {
        state.SkipWithError("no x87 on this processor");
        return;
    }
    const ExtendedArithmetic& software = kelvaro::softwareExtendedArithmetic();
    using Clock = std::chrono::steady_clock;
    Clock::duration softwareTime{}, hardwareTime{};
    std::int64_t blocks = 0;
    auto block = [](const ExtendedArithmetic& path) {
        const auto start = Clock::now();
        // One pair of clock readings spans 256 figures, so its own cost hardly weighs on a single
        // one.
        for (const Operands& o : operands) benchmark::DoNotOptimize(kelvaro::computeFigure(path, o.x, o.y));
        return Clock::now() - start;
    };
    for (auto _ : state) {
        // Alternating short blocks lets a change of clock speed or load fall on both paths about
        // equally, which steadies the ratio.
        softwareTime += block(software);
        hardwareTime += block(*hardware);
        ++blocks;
    }
    // Three blocks, for example, make 768 figures per path. The benchmark's own time per iteration
    // covers both blocks, so the counters below carry the result.
    const double figuresPerPath = static_cast<double>(blocks) * operands.size();
    const double softwareNs = std::chrono::duration<double, std::nano>(softwareTime).count() / figuresPerPath;
    const double hardwareNs = std::chrono::duration<double, std::nano>(hardwareTime).count() / figuresPerPath;
    state.counters["software_ns"] = softwareNs;
    state.counters["x87_ns"] = hardwareNs;
    // Above 1, the software path is the slower one.
    state.counters["software/x87"] = softwareNs / hardwareNs;
}
BENCHMARK(figureRatio);

}  // namespace

BENCHMARK_MAIN();
