// Compares formatSingle with the exact rational reference over every finite
// single, both signs (infinities and NaNs are skipped): the number text, and
// the sixteen digits with their power of ten. About half an hour with six
// threads; a long check of the tests (ctest -L long) when configured with
// -DKELVARO_LONG_CHECKS=ON.
//
//   build/tests/number_display_exhaustive_tool [threads] [first last]
//   build/tests/number_display_exhaustive_tool halves [threads]
//
// threads: at least 1 (default: one per core); first, last: a range of bit
// patterns in hex (default 00000000 FFFFFFFF). Prints the mismatch count (0
// expected), the patterns whose sixteen digits lie closest to the cut, and
// those whose seventh digit is decided by the digits beyond it being
// 499999999 or 500000000, where the half unit b matters. Each list is the
// same whatever the number of threads. Exit code 1 on any mismatch.
#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/number_display.h"
#include "support/exact_display.h"

namespace {

// Ordered by margin, then pattern: many singles share a margin (every one
// whose sixteen digits are exact has b alone beyond them), and which of them
// make the list must not depend on the thread that met them first.
struct Close {
    double margin;
    std::uint32_t bits;
    bool operator<(const Close& other) const
    {
        return margin != other.margin ? margin < other.margin : bits < other.bits;
    }
};

struct Tally {
    std::uint64_t compared = 0;
    std::uint64_t mismatches = 0;
    std::uint64_t ambiguousPlaces = 0;
    // Each thread takes its blocks in rising order, so the first found are
    // its lowest patterns; the lists are cut to the lowest overall at the end.
    std::vector<std::string> faults;  // each starting with its pattern in fixed-width hex
    std::vector<Close> closest;       // sorted, at most kKeep
    std::vector<std::uint32_t> nearHalf;
    std::uint64_t nearHalfCount = 0;
};

constexpr std::size_t kKeep = 24;
constexpr std::size_t kKeepFaults = 20;
constexpr std::size_t kKeepNearHalves = 200;

unsigned allCores() { return std::max(1u, std::thread::hardware_concurrency()); }

unsigned threadsArgument(const char* text)
{
    return std::max(1u, static_cast<unsigned>(std::strtoul(text, nullptr, 10)));
}

template <typename T>
void sortAndKeep(std::vector<T>& list, std::size_t keep)
{
    std::sort(list.begin(), list.end());
    if (list.size() > keep) list.resize(keep);
}

void check(std::uint32_t bits, Tally& tally)
{
    if ((bits & 0x7F800000u) == 0x7F800000u) return;
    const float value = std::bit_cast<float>(bits);
    const kelvaro::NumberText fast = kelvaro::formatSingle(value);
    const kelvaro::exact::ExactDisplay slow = kelvaro::exact::exactDisplay(value);
    ++tally.compared;
    if (slow.placeChoices != 1) ++tally.ambiguousPlaces;
    const kelvaro::SixteenDigits sixteen =
        value != 0.0f ? kelvaro::sixteenDigitsOf(value) : kelvaro::SixteenDigits{0, 0};
    if (fast.length > 13 || fast.view() != slow.numberText || std::to_string(sixteen.digits) != slow.sixteenDigits ||
        sixteen.place != slow.place) {
        if (++tally.mismatches <= kKeepFaults) {
            char line[160];
            std::snprintf(line, sizeof line, "%08X: fast \"%.*s\" %llu E%d, exact \"%s\" %s E%d", bits, fast.length,
                          fast.chars, static_cast<unsigned long long>(sixteen.digits), sixteen.place,
                          slow.numberText.c_str(), slow.sixteenDigits.c_str(), slow.place);
            tally.faults.push_back(line);
        }
    }
    if (bits & 0x80000000u) return;  // the rest is the same for both signs
    const Close c{slow.cutMargin, bits};
    if (tally.closest.size() < kKeep || c < tally.closest.back()) {
        tally.closest.insert(std::upper_bound(tally.closest.begin(), tally.closest.end(), c), c);
        if (tally.closest.size() > kKeep) tally.closest.pop_back();
    }
    const std::string_view beyond =
        std::string_view(slow.sixteenDigits).substr(std::min<std::size_t>(7, slow.sixteenDigits.size()));
    if (beyond == "499999999" || beyond == "500000000") {
        if (++tally.nearHalfCount <= kKeepNearHalves) tally.nearHalf.push_back(bits);
    }
}

}  // namespace

// Lists the positive singles whose sixteen digits have 499999999 or 500000000
// after the seventh and that are not exactly a seven-digit half: there the
// half unit b decides which way the seventh digit goes. Uses the fast digits
// (which the full comparison shows to be exact), then the exact reference for
// the listing; well under a minute.
int listNearHalves(unsigned threads)
{
    std::mutex lock;
    std::vector<std::uint32_t> found;
    std::atomic<std::uint32_t> nextBlock{0};
    constexpr std::uint32_t kBlock = 1 << 16;
    constexpr std::uint32_t kBlocks = 0x7F800000u / kBlock;
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (std::uint32_t b; (b = nextBlock.fetch_add(1)) < kBlocks;) {
                for (std::uint32_t p = std::max(b * kBlock, 1u); p < (b + 1) * kBlock; ++p) {
                    const std::uint64_t beyond =
                        kelvaro::sixteenDigitsOf(std::bit_cast<float>(p)).digits % 1'000'000'000;
                    if (beyond != 499'999'999 && beyond != 500'000'000) continue;
                    std::string exact = kelvaro::exact::exactDecimalValue(std::bit_cast<float>(p));
                    exact.erase(std::remove(exact.begin(), exact.end(), '.'), exact.end());
                    exact.erase(0, exact.find_first_not_of('0'));
                    exact.erase(exact.find_last_not_of('0') + 1);
                    if (exact.size() == 8 && exact.back() == '5') continue;  // exactly a half
                    std::lock_guard guard(lock);
                    found.push_back(p);
                }
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    std::sort(found.begin(), found.end());
    std::printf("positive singles where b decides the seventh digit: %zu\n", found.size());
    for (std::uint32_t bits : found) {
        const float value = std::bit_cast<float>(bits);
        const kelvaro::exact::ExactDisplay d = kelvaro::exact::exactDisplay(value);
        std::printf("  %08X  %s  %s  \"%s\"\n", bits, kelvaro::exact::exactDecimalValue(value).c_str(),
                    d.sixteenDigits.c_str(), d.numberText.c_str());
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc > 1 && std::string_view(argv[1]) == "halves") {
        return listNearHalves(argc > 2 ? threadsArgument(argv[2]) : allCores());
    }
    const unsigned threads = argc > 1 ? threadsArgument(argv[1]) : allCores();
    const std::uint64_t first = argc > 3 ? std::strtoull(argv[2], nullptr, 16) : 0;
    const std::uint64_t last = argc > 3 ? std::strtoull(argv[3], nullptr, 16) : 0xFFFFFFFFu;
    const auto started = std::chrono::steady_clock::now();

    constexpr std::uint64_t kBlock = 1 << 16;
    const std::uint64_t blocks = (last - first + kBlock) / kBlock;
    std::atomic<std::uint64_t> nextBlock{0};
    std::atomic<std::uint64_t> doneBlocks{0};
    std::mutex lock;
    Tally total;
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            Tally mine;
            for (std::uint64_t b; (b = nextBlock.fetch_add(1)) < blocks;) {
                const std::uint64_t start = first + b * kBlock;
                const std::uint64_t end = std::min(last, start + kBlock - 1);
                for (std::uint64_t p = start; p <= end; ++p) check(static_cast<std::uint32_t>(p), mine);
                const std::uint64_t done = doneBlocks.fetch_add(1) + 1;
                if (done % (blocks / 20 + 1) == 0) {
                    const double seconds =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
                    std::fprintf(stderr, "%3.0f%% after %.0f s\n",
                                 100.0 * static_cast<double>(done) / static_cast<double>(blocks), seconds);
                }
            }
            std::lock_guard guard(lock);
            total.compared += mine.compared;
            total.mismatches += mine.mismatches;
            total.ambiguousPlaces += mine.ambiguousPlaces;
            total.faults.insert(total.faults.end(), mine.faults.begin(), mine.faults.end());
            total.closest.insert(total.closest.end(), mine.closest.begin(), mine.closest.end());
            total.nearHalf.insert(total.nearHalf.end(), mine.nearHalf.begin(), mine.nearHalf.end());
            total.nearHalfCount += mine.nearHalfCount;
        });
    }
    for (std::thread& worker : workers) worker.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    sortAndKeep(total.faults, kKeepFaults);
    sortAndKeep(total.closest, kKeep);
    sortAndKeep(total.nearHalf, kKeepNearHalves);
    std::printf("patterns %08llX to %08llX, %u threads, %.0f s\n", static_cast<unsigned long long>(first),
                static_cast<unsigned long long>(last), threads, seconds);
    std::printf("finite singles compared: %llu\n", static_cast<unsigned long long>(total.compared));
    std::printf("mismatches: %llu\n", static_cast<unsigned long long>(total.mismatches));
    std::printf("singles with more than one power of ten: %llu\n",
                static_cast<unsigned long long>(total.ambiguousPlaces));
    for (const std::string& fault : total.faults) std::printf("  %s\n", fault.c_str());
    std::printf("closest to the cut after the sixteenth digit (margin in units of that digit):\n");
    for (const Close& c : total.closest) {
        const kelvaro::exact::ExactDisplay d = kelvaro::exact::exactDisplay(std::bit_cast<float>(c.bits));
        std::printf("  %08X  %.3e  %s  \"%s\"\n", c.bits, c.margin, d.sixteenDigits.c_str(), d.numberText.c_str());
    }
    std::printf("positive singles whose digits 8 to 16 are 499999999 or 500000000: %llu\n",
                static_cast<unsigned long long>(total.nearHalfCount));
    for (std::uint32_t bits : total.nearHalf) {
        const kelvaro::exact::ExactDisplay d = kelvaro::exact::exactDisplay(std::bit_cast<float>(bits));
        std::printf("  %08X  %s  %s  \"%s\"\n", bits,
                    kelvaro::exact::exactDecimalValue(std::bit_cast<float>(bits)).c_str(), d.sixteenDigits.c_str(),
                    d.numberText.c_str());
    }
    return total.mismatches == 0 && total.ambiguousPlaces == 0 ? 0 : 1;
}
