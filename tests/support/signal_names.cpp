#include "support/signal_names.h"

#include <csignal>

namespace kelvaro::test {
namespace {

struct NamedSignal {
    int number;
    const char* name;
};

// The first entry of a number names it: where SIGPOLL and SIGIO are the same
// (Linux), POLL, as glibc calls it. Signals that only some systems have are
// named where they exist.
const NamedSignal namedSignals[] = {
    {SIGHUP, "HUP"},       {SIGINT, "INT"},     {SIGQUIT, "QUIT"}, {SIGILL, "ILL"},   {SIGTRAP, "TRAP"},
    {SIGABRT, "ABRT"},     {SIGBUS, "BUS"},     {SIGFPE, "FPE"},   {SIGKILL, "KILL"}, {SIGUSR1, "USR1"},
    {SIGSEGV, "SEGV"},     {SIGUSR2, "USR2"},   {SIGPIPE, "PIPE"}, {SIGALRM, "ALRM"}, {SIGTERM, "TERM"},
    {SIGCHLD, "CHLD"},     {SIGCONT, "CONT"},   {SIGSTOP, "STOP"}, {SIGTSTP, "TSTP"}, {SIGTTIN, "TTIN"},
    {SIGTTOU, "TTOU"},     {SIGURG, "URG"},     {SIGXCPU, "XCPU"}, {SIGXFSZ, "XFSZ"}, {SIGVTALRM, "VTALRM"},
    {SIGPROF, "PROF"},     {SIGWINCH, "WINCH"}, {SIGSYS, "SYS"},
#ifdef SIGPOLL
    {SIGPOLL, "POLL"},
#endif
#ifdef SIGIO
    {SIGIO, "IO"},
#endif
#ifdef SIGSTKFLT
    {SIGSTKFLT, "STKFLT"},
#endif
#ifdef SIGPWR
    {SIGPWR, "PWR"},
#endif
#ifdef SIGEMT
    {SIGEMT, "EMT"},
#endif
#ifdef SIGINFO
    {SIGINFO, "INFO"},
#endif
#ifdef SIGTHR
    {SIGTHR, "THR"},
#endif
#ifdef SIGLIBRT
    {SIGLIBRT, "LIBRT"},
#endif
};

}  // namespace

std::string signalName(int signal)
{
    for (const NamedSignal& named : namedSignals)
        if (named.number == signal) return named.name;
#ifdef SIGRTMIN
    if (signal >= SIGRTMIN && signal <= SIGRTMAX) {
        const int fromMin = signal - SIGRTMIN;
        const int fromMax = SIGRTMAX - signal;
        if (fromMin <= (SIGRTMAX - SIGRTMIN) / 2) return fromMin == 0 ? "RTMIN" : "RTMIN_" + std::to_string(fromMin);
        return fromMax == 0 ? "RTMAX" : "RTMAX_" + std::to_string(fromMax);
    }
#endif
    return "SIG" + std::to_string(signal);
}

std::vector<int> everySignal()
{
    std::vector<int> signals;
    for (int signal = 1; signal <= SIGRTMAX; ++signal) {
        struct sigaction found {};
        if (signal != SIGKILL && ::sigaction(signal, nullptr, &found) == 0) signals.push_back(signal);
    }
    return signals;
}

}  // namespace kelvaro::test
