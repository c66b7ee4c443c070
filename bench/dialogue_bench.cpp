// Batch use of the dialogue: whole passes from redirected input into stream
// output, in-process, and the heap allocations of a run, which must not grow
// with the number of passes once the longest name has been seen.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <unistd.h>

#include "console/console.h"
#include "console/stream_output.h"
#include "dialogue/dialogue.h"
#include "host/posix/stream_input.h"

#if defined(__GNUC__) && !defined(__clang__)
// The replaced global new and delete below pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

std::atomic<long> allocations{0};

}  // namespace

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace kelvaro {
namespace {

class CountingSink final : public ByteSink {
public:
    void write(std::string_view bytes) override { count += bytes.size(); }
    std::size_t count = 0;
};

// Realistic answers: a name, a present value, the five-year high and low.
std::string answers(int passes)
{
    std::string text;
    for (int i = 0; i < passes; ++i) {
        const int base = 10 + i % 490;
        text += "STOCK" + std::to_string(i % 1000) + "\r" + std::to_string(base * 4) + ".5\r" +
                std::to_string(base * 5) + "\r" + std::to_string(base * 3) + ".25\r";
        text += i + 1 < passes ? "y\r" : "n\r";
    }
    return text;
}

// A temporary file holding the answers, as `kelvaro < answers` reads them.
int answerFile(const std::string& text)
{
    FILE* file = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), file);
    std::fflush(file);
    const int fd = ::dup(fileno(file));
    std::fclose(file);
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

struct RunResult {
    long allocations;
    std::size_t bytes;
};

RunResult runPasses(int fd)
{
    CountingSink output;
    const long before = allocations.load();
    {
        StreamOutput screen(TerminalInfo{}, output);
        StreamInput input(fd);
        Console console{screen, input};
        DialogueVariables variables;
        runDialogue(console, variables);
        screen.releaseScreen();
    }
    return {allocations.load() - before, output.count};
}

void BM_PassesFromRedirectedInput(benchmark::State& state)
{
    const int passes = static_cast<int>(state.range(0));
    const int fd = answerFile(answers(passes));
    std::size_t bytes = 0;
    for (auto _ : state) {
        ::lseek(fd, 0, SEEK_SET);
        bytes = runPasses(fd).bytes;
    }
    ::close(fd);
    state.counters["passes/s"] =
        benchmark::Counter(static_cast<double>(passes) * state.iterations(), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<long>(bytes) * state.iterations());
}
BENCHMARK(BM_PassesFromRedirectedInput)->Arg(1000)->Unit(benchmark::kMillisecond);

// The same longest name in both runs: the allocations of 1 pass and of 1,000
// passes must be equal.
void BM_HeapAllocationsPerRun(benchmark::State& state)
{
    long one = 0, thousand = 0;
    for (auto _ : state) {
        const int fdOne = answerFile(answers(1).replace(0, 6, "STOCK999"));
        const int fdThousand = answerFile(answers(1000));
        one = runPasses(fdOne).allocations;
        thousand = runPasses(fdThousand).allocations;
        ::close(fdOne);
        ::close(fdThousand);
    }
    state.counters["allocs_1_pass"] = static_cast<double>(one);
    state.counters["allocs_1000_passes"] = static_cast<double>(thousand);
    state.counters["equal"] = one == thousand ? 1 : 0;
}
BENCHMARK(BM_HeapAllocationsPerRun)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelvaro

BENCHMARK_MAIN();
