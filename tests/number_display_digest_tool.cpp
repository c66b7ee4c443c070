// The display form on a stride of the singles' bit patterns, reduced to
// digests, so that a machine without the exact rational reference (which
// needs GMP) can be shown to write what the reference writes on another:
//
//   build/tests/number_display_digest_tool exact 256 8 > exact.txt
//   qemu-riscv64 -L /usr/riscv64-linux-gnu build/riscv64/tests/number_display_digest_tool fast 256 8 > riscv64.txt
//   cmp exact.txt riscv64.txt
//
// Arguments: "fast" (the program's own formatSingle and sixteenDigitsOf) or
// "exact" (the reference, in a build with the tests), the stride (a power of
// two up to 2^16; default 256) and threads (default 4). Every stride-th
// pattern is taken, its low bits varied so that all of them are met, as in
// the number display's test. For each finite one the number text, the
// sixteen digits and their power of ten are folded into a digest, one per
// 2^20 patterns taken; the lines do not depend on the threads. Exit code 2
// for a way this build lacks or a bad stride, 1 where the reference finds
// more than one power of ten for a single.
#include <algorithm>
#include <atomic>
#include "arithmetic/bit_cast.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/number_display.h"
#ifdef KELVARO_EXACT_REFERENCE
#include "support/exact_display.h"
#endif

namespace {

// What a single is written as, in the words the digest folds.
struct Display {
    std::string text;
    std::string sixteenDigits;
    int place = 0;
    bool oneChoice = true;
};

Display fast(float value)
{
    const kelvaro::NumberText text = kelvaro::formatSingle(value);
    const kelvaro::SixteenDigits sixteen =
        value != 0.0f ? kelvaro::sixteenDigitsOf(value) : kelvaro::SixteenDigits{0, 0};
    return {std::string(text.view()), std::to_string(sixteen.digits), sixteen.place, true};
}

#ifdef KELVARO_EXACT_REFERENCE
Display exact(float value)
{
    const kelvaro::exact::ExactDisplay d = kelvaro::exact::exactDisplay(value);
    return {d.numberText, d.sixteenDigits, d.place, d.placeChoices == 1};
}
#endif

// FNV-1a, 64 bits.
std::uint64_t fold(std::uint64_t digest, std::string_view bytes)
{
    for (const char c : bytes) digest = (digest ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
    return digest;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string_view way = argc > 1 ? argv[1] : "fast";
    Display (*display)(float) = nullptr;
    if (way == "fast") display = fast;
#ifdef KELVARO_EXACT_REFERENCE
    if (way == "exact") display = exact;
#endif
    if (display == nullptr) {
        std::fprintf(stderr, "no way \"%.*s\" in this build\n", static_cast<int>(way.size()), way.data());
        return 2;
    }
    const std::uint64_t stride = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 256;
    if (stride == 0 || stride > (1u << 16) || !std::has_single_bit(stride)) {
        std::fprintf(stderr, "the stride must be a power of two up to 65536\n");
        return 2;
    }
    const auto threads =
        static_cast<unsigned>(std::clamp(argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 4ul, 1ul, 64ul));

    const int strideBits = std::countr_zero(stride);
    const std::uint64_t count = (std::uint64_t{1} << 32) / stride;
    constexpr std::uint64_t kBlock = 1 << 20;
    const std::uint64_t blocks = (count + kBlock - 1) / kBlock;
    std::vector<std::uint64_t> digests(blocks);
    std::atomic<std::uint64_t> nextBlock{0};
    std::atomic<bool> ambiguous{false};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (std::uint64_t b; (b = nextBlock.fetch_add(1)) < blocks;) {
                std::uint64_t digest = 0xCBF29CE484222325u ^ b;
                for (std::uint64_t i = b * kBlock; i < std::min(count, (b + 1) * kBlock); ++i) {
                    const auto bits =
                        static_cast<std::uint32_t>((i << strideBits) | ((i * 167 + (i >> 8)) & (stride - 1)));
                    if ((bits & 0x7F800000u) == 0x7F800000u) continue;  // infinities and NaNs
                    const Display d = display(kelvaro::bitCast<float>(bits));
                    if (!d.oneChoice) ambiguous = true;
                    char line[96];
                    const int length = std::snprintf(line, sizeof line, "%08X \"%s\" %s E%d\n", bits, d.text.c_str(),
                                                     d.sixteenDigits.c_str(), d.place);
                    digest = fold(digest, std::string_view(line, static_cast<std::size_t>(length)));
                }
                digests[b] = digest;
            }
        });
    }
    for (std::thread& worker : workers) worker.join();

    std::uint64_t whole = 0xCBF29CE484222325u;
    for (std::uint64_t b = 0; b < blocks; ++b) {
        std::printf("patterns %llu to %llu: %016llx\n", static_cast<unsigned long long>(b * kBlock),
                    static_cast<unsigned long long>(std::min(count, (b + 1) * kBlock) - 1),
                    static_cast<unsigned long long>(digests[b]));
        whole = (whole ^ digests[b]) * 0x100000001B3u;
    }
    std::printf("a stride of %llu, %llu patterns: %016llx\n", static_cast<unsigned long long>(stride),
                static_cast<unsigned long long>(count), static_cast<unsigned long long>(whole));
    if (ambiguous) {
        std::fprintf(stderr, "a single with more than one power of ten\n");
        return 1;
    }
    return 0;
}
