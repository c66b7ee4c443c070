// Start-up: the time from exec to the complete first screen (the title
// screen drawn and the cursor shown at the first prompt), against the exec
// of a program that prints one line, both under a pseudo-terminal in the same
// run; and the peak memory (RSS) of a whole pass. The terminal answers the
// program's questions at start (its cursor's style, its device attributes)
// as one does at once; a terminal that does not answer costs the wait's
// bound, measured apart.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <pty.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Child {
    pid_t pid = -1;
    int master = -1;
};

// forkpty returns twice: the child, with the new terminal as its standard streams, goes on to
// exec, and the parent gets the pid and the master end. The caller must reap the pid and close the
// master.
Child spawn(const char* program, const char* argument)
{
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    Child child;
    child.pid = forkpty(&child.master, nullptr, nullptr, &size);
    if (child.pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("LANG", "C.UTF-8", 1);
        // A null argument ends the list early, so the program then gets only its own name.
        execl(program, program, argument, static_cast<char*>(nullptr));
        // Reached only when exec fails. _exit leaves without running the exit handlers or flushing
        // the buffers copied from the benchmark process.
        _exit(127);
    }
    return child;
}

// What the program asks at start, and a terminal's answers: a steady block,
// then the device attributes of a VT100.
constexpr std::string_view question = "\x1bP$q q\x1b\\\x1b[c";
constexpr std::string_view answers = "\x1bP1$r2 q\x1b\\\x1b[?1;2c";

// Reads until `done` holds for what arrived, or 10 s pass; the question is
// answered when answering.
template <typename Done>
std::string readUntil(int fd, Done done, bool answering = false)
{
    std::string output;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    char buffer[4096];
    while (!done(output) && Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        output.append(buffer, static_cast<std::size_t>(n));
        if (answering && output.find(question) != std::string::npos) {
            answering = false;
            if (write(fd, answers.data(), answers.size()) < 0) break;
        }
    }
    return output;
}

bool firstScreenComplete(const std::string& output)
{
    const std::size_t question = output.find("Enter name or symbol of stock");
    // The search starts at the question, so a cursor shown earlier in the output does not count.
    return question != std::string::npos && output.find("\x1b[?25h", question) != std::string::npos;
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Killing is for a program still waiting at its prompt; one that ends by itself is only waited
// for. The parameter hides the system call's name, hence the :: in front.
void finish(Child& child, bool kill)
{
    if (kill) ::kill(child.pid, SIGKILL);
    int status = 0;
    waitpid(child.pid, &status, 0);
    close(child.master);
}

void BM_StartToFirstScreen(benchmark::State& state)
{
    double kelvaro = 0, echo = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        Child program = spawn(KELVARO_BINARY, nullptr);
        readUntil(program.master, firstScreenComplete, true);
        kelvaro += secondsSince(start);
        finish(program, true);

        start = Clock::now();
        Child baseline = spawn("/bin/echo", "one line");
        readUntil(baseline.master, [](const std::string& out) { return out.find("one line") != std::string::npos; });
        echo += secondsSince(start);
        finish(baseline, false);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["kelvaro_ms"] = 1000 * kelvaro / n;
    state.counters["echo_ms"] = 1000 * echo / n;
    state.counters["ratio"] = kelvaro / echo;  // target <= 2
}
BENCHMARK(BM_StartToFirstScreen)->Iterations(50)->Unit(benchmark::kMillisecond);

// A terminal that answers nothing: the first screen waits for the bound on
// the answers (100 ms).
void BM_StartToFirstScreenOnASilentTerminal(benchmark::State& state)
{
    double kelvaro = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        Child program = spawn(KELVARO_BINARY, nullptr);
        readUntil(program.master, firstScreenComplete);
        kelvaro += secondsSince(start);
        finish(program, true);
    }
    state.counters["kelvaro_ms"] = 1000 * kelvaro / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StartToFirstScreenOnASilentTerminal)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_PeakMemoryOfAWholePass(benchmark::State& state)
{
    long peakKiB = 0;
    for (auto _ : state) {
        Child program = spawn(KELVARO_BINARY, nullptr);
        readUntil(program.master, firstScreenComplete, true);
        const char pass[] = "ACME\r80\r100\r20\rn\r";
        if (write(program.master, pass, sizeof pass - 1) < 0) state.SkipWithError("write failed");
        readUntil(program.master, [](const std::string&) { return false; });
        rusage usage{};
        int status = 0;
        wait4(program.pid, &status, 0, &usage);
        close(program.master);
        peakKiB = usage.ru_maxrss;
    }
    state.counters["peak_rss_KiB"] = static_cast<double>(peakKiB);
}
BENCHMARK(BM_PeakMemoryOfAWholePass)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
