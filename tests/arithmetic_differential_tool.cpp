// The long comparison of the x87 and the software arithmetic: every
// operation of the program on a billion stressed cases, bit for bit and
// fault for fault (the test suite runs a million of them). A long check of
// the tests (ctest -L long) when configured with -DKELVARO_LONG_CHECKS=ON.
//
//   cmake -S . -B build -DKELVARO_TESTS=ON
//   cmake --build build -j --target arithmetic_differential_tool
//   build/tests/arithmetic_differential_tool 1000000000 4 1
//
// Arguments: number of cases, threads, seed, first case index (defaults
// 1000000000, one thread per core, 1, 0). Prints progress, each difference
// with its case index (rerun it with that index and a count of 1), and a
// summary; exits with 1 when any difference was found, and with 77, which
// ctest counts as skipped, on a processor without an x87.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "arithmetic/arithmetic.h"
#include "arithmetic/decimal_scaling.h"
#include "arithmetic/extended_float.h"
#include "support/arithmetic_differential.h"

namespace {

using kelvaro::FigureStep;

struct Tally {
    std::uint64_t cases = 0;
    std::uint64_t differences = 0;
    std::uint64_t figures = 0;         // figures stored
    std::uint64_t divisionByZero = 0;  // error 11 at the division
    std::uint64_t invalid = 0;         // error 6 at the division
    std::uint64_t storeOverflow = 0;   // error 6 at the store
    std::uint64_t scaledOverflow = 0;  // typed numbers out of range
};

std::mutex outputLock;

void run(std::uint64_t seed, std::uint64_t first, std::uint64_t count, Tally& tally, std::atomic<std::uint64_t>& done)
{
    const kelvaro::ExtendedArithmetic& software = kelvaro::softwareExtendedArithmetic();
    const kelvaro::ExtendedArithmetic& hardware = *kelvaro::hardwareExtendedArithmetic();
    hardware.reset();
    for (std::uint64_t i = first; i < first + count; ++i) {
        const kelvaro::DifferentialCase c = kelvaro::differentialCase(seed, i);
        const std::string difference = kelvaro::compareArithmetics(software, hardware, c);
        if (!difference.empty()) {
            ++tally.differences;
            const std::lock_guard<std::mutex> lock(outputLock);
            std::printf("case %llu: %s\n  %s\n", static_cast<unsigned long long>(i), difference.c_str(),
                        kelvaro::describe(c).c_str());
            std::fflush(stdout);
        }
        const kelvaro::FigureOutcome figure = kelvaro::computeFigure(software, c.x, c.y);
        if (figure.fault == kelvaro::FigureFault::none)
            ++tally.figures;
        else if (figure.fault == kelvaro::FigureFault::divisionByZero)
            ++tally.divisionByZero;
        else if (figure.failedAt == FigureStep::division)
            ++tally.invalid;
        else
            ++tally.storeOverflow;
        if (kelvaro::scaleDecimal(software, c.digits, c.power).overflow) ++tally.scaledOverflow;
        ++tally.cases;
        if ((i & 0xFFFF) == 0xFFFF) done += 0x10000;
    }
}

// The exit status of a run that compared nothing: not a pass.
constexpr int kNothingToCompare = 77;

std::uint64_t argument(int argc, char** argv, int index, std::uint64_t fallback)
{
    return argc > index ? std::strtoull(argv[index], nullptr, 10) : fallback;
}

}  // namespace

int main(int argc, char** argv)
{
    if (kelvaro::hardwareExtendedArithmetic() == nullptr) {
        std::puts("no x87 on this processor: nothing to compare");
        return kNothingToCompare;
    }
    const std::uint64_t cases = argument(argc, argv, 1, 1'000'000'000);
    const auto threads =
        static_cast<unsigned>(argument(argc, argv, 2, std::max(1u, std::thread::hardware_concurrency())));
    const std::uint64_t seed = argument(argc, argv, 3, 1);
    const std::uint64_t first = argument(argc, argv, 4, 0);
    if (threads == 0) return 2;

    const auto start = std::chrono::steady_clock::now();
    std::vector<Tally> tallies(threads);
    std::vector<std::thread> workers;
    std::atomic<std::uint64_t> done{0};
    const std::uint64_t share = cases / threads;
    for (unsigned t = 0; t < threads; ++t) {
        const std::uint64_t begin = first + t * share;
        const std::uint64_t count = t + 1 == threads ? cases - t * share : share;
        workers.emplace_back(run, seed, begin, count, std::ref(tallies[t]), std::ref(done));
    }
    std::atomic<bool> finished{false};
    std::thread progress([&] {
        for (int second = 1; !finished; ++second) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            if (second % 60 != 0) continue;
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const std::lock_guard<std::mutex> lock(outputLock);
            std::printf("progress: about %llu cases, %.0f s\n", static_cast<unsigned long long>(done.load()), seconds);
            std::fflush(stdout);
        }
    });
    for (auto& worker : workers) worker.join();
    finished = true;
    progress.join();

    Tally total;
    for (const Tally& t : tallies) {
        total.cases += t.cases;
        total.differences += t.differences;
        total.figures += t.figures;
        total.divisionByZero += t.divisionByZero;
        total.invalid += t.invalid;
        total.storeOverflow += t.storeOverflow;
        total.scaledOverflow += t.scaledOverflow;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("seed %llu, cases %llu from %llu, threads %u, %.0f s\n", static_cast<unsigned long long>(seed),
                static_cast<unsigned long long>(total.cases), static_cast<unsigned long long>(first), threads, seconds);
    std::printf("figures stored %llu, error 11 at the division %llu, error 6 at the division %llu, "
                "error 6 at the store %llu; typed numbers overflowing %llu\n",
                static_cast<unsigned long long>(total.figures), static_cast<unsigned long long>(total.divisionByZero),
                static_cast<unsigned long long>(total.invalid), static_cast<unsigned long long>(total.storeOverflow),
                static_cast<unsigned long long>(total.scaledOverflow));
    std::printf("differences: %llu\n", static_cast<unsigned long long>(total.differences));
    return total.differences == 0 ? 0 : 1;
}
