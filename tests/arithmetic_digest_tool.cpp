// The outcomes of the arithmetic on many stressed cases, reduced to one
// digest per block of cases, so that two machines (or the x87 and the
// software arithmetic of one) can be shown to agree bit for bit and fault
// for fault without carrying the outcomes between them:
//
//   build/tests/arithmetic_digest_tool software 10000000 1000000 8 1 > software.txt
//   build/tests/arithmetic_digest_tool x87 10000000 1000000 8 1 > x87.txt
//   cmp software.txt x87.txt
//
// Arguments: the arithmetic ("software", or "x87" where the processor has
// one), number of cases, cases per block, threads, seed (defaults software,
// 10000000, 1000000, 4, 1). Prints one line per block, "cases FIRST to LAST:
// DIGEST", then the digest of the block digests. The lines do not depend on
// the number of threads. Exit code 2 for an arithmetic this machine lacks.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

#include "arithmetic/extended_float.h"
#include "support/arithmetic_differential.h"

namespace {

std::uint64_t argument(int argc, char** argv, int index, std::uint64_t fallback)
{
    return argc > index ? std::strtoull(argv[index], nullptr, 10) : fallback;
}

const kelvaro::ExtendedArithmetic* arithmeticNamed(std::string_view name)
{
    if (name == "software") return &kelvaro::softwareExtendedArithmetic();
    if (name == "x87") return kelvaro::hardwareExtendedArithmetic();
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string_view name = argc > 1 ? argv[1] : "software";
    const kelvaro::ExtendedArithmetic* arithmetic = arithmeticNamed(name);
    if (arithmetic == nullptr) {
        std::fprintf(stderr, "no arithmetic \"%.*s\" on this processor\n", static_cast<int>(name.size()), name.data());
        return 2;
    }
    const std::uint64_t cases = argument(argc, argv, 2, 10'000'000);
    const std::uint64_t blockSize = std::max<std::uint64_t>(argument(argc, argv, 3, 1'000'000), 1);
    const auto threads = static_cast<unsigned>(std::clamp<std::uint64_t>(argument(argc, argv, 4, 4), 1, 64));
    const std::uint64_t seed = argument(argc, argv, 5, 1);

    const std::uint64_t blocks = (cases + blockSize - 1) / blockSize;
    std::vector<std::uint64_t> digests(blocks);
    std::atomic<std::uint64_t> nextBlock{0};
    std::vector<std::thread> workers;
    const auto work = [&] {
        // Each thread loads the arithmetic's environment for itself: the
        // x87 control word belongs to the thread.
        arithmetic->reset();
        for (std::uint64_t b; (b = nextBlock.fetch_add(1)) < blocks;) {
            std::uint64_t digest = b;
            const std::uint64_t end = std::min(cases, (b + 1) * blockSize);
            for (std::uint64_t i = b * blockSize; i < end; ++i)
                digest = kelvaro::digestOutcomes(*arithmetic, kelvaro::differentialCase(seed, i), digest);
            digests[b] = digest;
        }
    };
    // One thread is this one: a machine without threads (WebAssembly under
    // node) runs the tool too.
    if (threads == 1) work();
    for (unsigned t = 0; threads > 1 && t < threads; ++t) workers.emplace_back(work);
    for (std::thread& worker : workers) worker.join();

    std::uint64_t whole = 0;
    for (std::uint64_t b = 0; b < blocks; ++b) {
        std::printf("cases %llu to %llu: %016llx\n", static_cast<unsigned long long>(b * blockSize),
                    static_cast<unsigned long long>(std::min(cases, (b + 1) * blockSize) - 1),
                    static_cast<unsigned long long>(digests[b]));
        whole = whole * 0x100000001B3u ^ digests[b];
    }
    std::printf("seed %llu, %llu cases: %016llx\n", static_cast<unsigned long long>(seed),
                static_cast<unsigned long long>(cases), static_cast<unsigned long long>(whole));
    return 0;
}
