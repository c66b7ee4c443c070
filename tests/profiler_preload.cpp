// Loaded into the program ahead of it (LD_PRELOAD), as a profiler is: it
// installs its own SIGPROF handler before main, for the timer whose ticks it
// counts. The program must leave that handler in place.
#include <csignal>

namespace {

volatile std::sig_atomic_t ticks = 0;

void tick(int) { ticks = ticks + 1; }

__attribute__((constructor)) void installTheProfilersHandler()
{
    struct sigaction action {};
    action.sa_handler = tick;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPROF, &action, nullptr);
}

}  // namespace
