#include "host/posix/signals.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <ctime>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "host/posix/system_call.h"

namespace kelvaro {

namespace {

// Globals, each one because a signal handler must reach it.
SignalSetup installed;                            // the terminals and the mode changes the handlers use
volatile std::sig_atomic_t repaintRequested = 0;  // set by the resize and continue handlers
// Set before the final restore: no handler takes the terminal after it.
volatile std::sig_atomic_t givenBackForGood = 0;
// Counted by the SIGCONT handler: a stop that really happened is followed by
// a continue, one the kernel discarded is not.
volatile std::sig_atomic_t continues = 0;
// A handler waits stopped and takes the terminal itself when continued.
volatile std::sig_atomic_t waitingStopped = 0;
// A handler writes a byte into this pipe with each repaint request, so that
// a wait for a key that began just after the request was last looked for
// still wakes up.
int wakePipe[2] = {-1, -1};

// The display's restore, as its owner handed it over. Copied outside the
// handlers into the buffer not in use, then switched to: a handler always
// finds a complete one.
struct DisplayRestore {
    char bytes[maxTerminalRestore];
    std::size_t size;
};
DisplayRestore displayRestores[2];                    // a handler writes the one in use
volatile std::sig_atomic_t displayRestoreInUse = -1;  // -1: nothing drawn yet, nothing to give back

// A terminal that takes no output (stopped by flow control, a connection
// that stalls) gets this long for the display's restore; then the program
// ends or stops without it.
constexpr int displayWriteBudgetMilliseconds = 300;

long millisecondsSince(const timespec& start)
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1000000L;
}

// Async-signal-safe: all of the bytes, or as many as the terminal takes
// within the budget. Waiting for room before each write keeps a blocking
// descriptor from blocking too.
void writeWithin(int fd, const char* data, std::size_t size, int budgetMilliseconds)
{
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    while (size > 0) {
        const long left = budgetMilliseconds - millisecondsSince(start);
        if (left <= 0) return;
        pollfd p{fd, POLLOUT, 0};
        const int ready = retrying<retryShortage>([&] { return ::poll(&p, 1, static_cast<int>(left)); });
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (p.revents & POLLOUT) == 0) return;
        const ssize_t written = ::write(fd, data, size);
        if (written > 0) {
            data += written;
            size -= static_cast<std::size_t>(written);
        } else if (written < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return;  // the terminal is gone
        }
    }
}

void requestRepaint()
{
    repaintRequested = 1;
    if (wakePipe[1] < 0) return;
    const char byte = 0;
    // A full pipe (EAGAIN) wakes anyway.
    [[maybe_unused]] const ssize_t written = retrying<retryInterrupted>([&] { return ::write(wakePipe[1], &byte, 1); });
}

// Start-up holds closed standard descriptors, so the pipe never takes 0, 1
// or 2; it is not passed on to programs started from this one.
void openWakePipe()
{
    if (wakePipe[0] >= 0) return;
#if KELVARO_HAVE_PIPE2
    if (retrying([] { return ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK); }) != 0) wakePipe[0] = wakePipe[1] = -1;
#else
    // macOS has no pipe2: the flags come one by one, which is as good in a
    // program of one thread, where no other thread can start a program
    // between the calls. A pipe that cannot get them is not used.
    int fds[2];
    if (retrying([&] { return ::pipe(fds); }) != 0) return;
    for (const int fd : fds) {
        const int flags = retrying([fd] { return ::fcntl(fd, F_GETFL); });
        if (flags < 0 || retrying([fd] { return ::fcntl(fd, F_SETFD, FD_CLOEXEC); }) != 0 ||
            retrying([fd, flags] { return ::fcntl(fd, F_SETFL, flags | O_NONBLOCK); }) != 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            return;
        }
    }
    wakePipe[0] = fds[0];
    wakePipe[1] = fds[1];
#endif
}

// The terminal is the program's to change while its process group is the
// terminal's foreground group. A terminal that is not the controlling one
// has no job control: it is always the program's.
bool inForeground()
{
    if (installed.terminalFd < 0) return true;
    const pid_t foreground = retrying([] { return ::tcgetpgrp(installed.terminalFd); });
    return foreground < 0 || foreground == ::getpgrp();
}

void giveDisplayBack()
{
    const int inUse = displayRestoreInUse;
    if (installed.displayFd < 0 || inUse < 0) return;
    const DisplayRestore& restore = displayRestores[inUse];
    writeWithin(installed.displayFd, restore.bytes, restore.size, displayWriteBudgetMilliseconds);
}

void giveTerminalBack()
{
    // In the background the terminal is the shell's already: the program
    // gave it back when it stopped. Touching it there would stop the
    // program again (SIGTTOU) or disturb the shell.
    if (!inForeground()) return;
    // Also after the final restore began: it may not have been made yet.
    if (installed.restoreModes) installed.restoreModes();
    if (!givenBackForGood) giveDisplayBack();
}

// 0, or the errno of the failure. Inline: the start calls it for some sixty
// signals, one after the other.
inline int handle(int signal, void (*handler)(int), const sigset_t& blocked)
{
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = blocked;
    // No SA_RESTART: a wait for a key must wake up to repaint.
    action.sa_flags = 0;
    return retrying([&] { return ::sigaction(signal, &action, nullptr); }) == 0 ? 0 : errno;
}

void takeDefaultAction(int signal)
{
    sigset_t nothing;
    sigemptyset(&nothing);
    handle(signal, SIG_DFL, nothing);
}

// Stops the program by the signal's own action and returns once it is
// continued. False when it did not stop: the kernel discards a stop signal
// in an orphaned process group, and an ignored one stays ignored.
bool stopHere(int signal)
{
    struct sigaction found {};
    if (retrying([&] { return ::sigaction(signal, nullptr, &found); }) != 0 || found.sa_handler == SIG_IGN)
        return false;
    takeDefaultAction(signal);
    const std::sig_atomic_t continuesBefore = continues;
    waitingStopped = 1;
    ::raise(signal);
    // The signal may be blocked here (its own handler runs); the continue
    // must reach its handler, so it can be counted.
    sigset_t wake, before;
    sigemptyset(&wake);
    sigaddset(&wake, signal);
    sigaddset(&wake, SIGCONT);
    retrying([&] { return ::sigprocmask(SIG_UNBLOCK, &wake, &before); });  // the program stops here
    retrying([&] { return ::sigprocmask(SIG_SETMASK, &before, nullptr); });
    waitingStopped = 0;
    retrying([&] { return ::sigaction(signal, &found, nullptr); });
    return continues != continuesBefore;
}

// Continued: in the foreground the terminal is taken again and the screen
// repainted (the shell has used it meanwhile). Continued in the background
// (bg) the program stops again, as the kernel stops a background job that
// changes its terminal, until it is brought to the foreground.
void takeTerminalInForeground()
{
    if (givenBackForGood) return;
    while (!inForeground())
        if (!stopHere(SIGTTOU)) return;  // it cannot wait stopped: the terminal is left alone
    if (installed.retakeModes) installed.retakeModes();
    requestRepaint();
}

void endBySignal(int signal)
{
    giveTerminalBack();
    // Die of the same signal, so the parent sees the real cause. It is
    // blocked while this handler runs and strikes as soon as it returns (a
    // crash signal strikes again at the faulting instruction).
    takeDefaultAction(signal);
    ::raise(signal);
}

// SIGTSTP, SIGTTIN or SIGTTOU: the program stops by the signal that came,
// so that the shell tells the user the real reason.
void stopBySignal(int signal)
{
    const int savedErrno = errno;
    giveTerminalBack();
    stopHere(signal);
    takeTerminalInForeground();
    errno = savedErrno;
}

void resumed(int)
{
    continues = continues + 1;
    if (waitingStopped) return;
    const int savedErrno = errno;
    // Also after a stop that gave no warning (SIGSTOP).
    takeTerminalInForeground();
    errno = savedErrno;
}

// The resize path: requestRepaint wakes the wait for a key (waitForInput);
// the wait calls its wake hook, Run::repaintIfAsked, which takes the request
// (takeRepaintRequest), reads the new size into the renderer (Screen::repaint,
// Renderer::setTerminalSize, Renderer::invalidate) and paints the whole view
// again (Screen::flush, Renderer::update).
void resized(int)
{
    const int savedErrno = errno;
    // In the background the screen is repainted when the program comes to
    // the foreground again.
    if (inForeground()) requestRepaint();
    errno = savedErrno;
}

// A signal the program was started with ignored stays ignored: the one who
// started it asked for that. One that has a handler already was given it
// before main by a tool loaded with the program, which needs it: a
// profiler's SIGPROF timer (gprof, a preloaded profiler) would otherwise end
// the program at its first tick.
//
// 0, or the errno of the failure. Asked about a number that the C library
// keeps for itself (glibc's 32 and 33, below SIGRTMIN), sigaction says
// EINVAL: no program can handle it, and it is left alone. Any other failed
// question leaves the signal unknown, not to be told from one ignored at
// start, and unhandled.
int handleIfAtDefault(int signal, void (*handler)(int), const sigset_t& blocked)
{
    struct sigaction found {};
    if (retrying([&] { return ::sigaction(signal, nullptr, &found); }) != 0) return errno == EINVAL ? 0 : errno;
    return found.sa_handler == SIG_DFL ? handle(signal, handler, blocked) : 0;
}

// What a signal does to a program that has no handler for it.
enum class DefaultAction { end, stop, resume, resize, nothing };

DefaultAction defaultAction(int signal)
{
    switch (signal) {
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU: return DefaultAction::stop;
    case SIGCONT: return DefaultAction::resume;
    case SIGWINCH: return DefaultAction::resize;
    case SIGCHLD:
    case SIGURG:
#ifdef SIGINFO
    case SIGINFO:
#endif
        return DefaultAction::nothing;
    // Neither can be caught: SIGKILL ends the program with the terminal as
    // the program had it, and after SIGSTOP the continue brings the repaint.
    case SIGKILL:
    case SIGSTOP: return DefaultAction::nothing;
    default: return DefaultAction::end;  // every other one, the real-time signals too
    }
}

// Signals that the kernel sends for a fault of the program itself: the
// faulting instruction, abort(), a breakpoint (SIGTRAP), a system call that
// a seccomp filter refuses (SIGSYS). The kernel ends the program by them
// even when they are ignored (it resets the disposition), so they are
// handled whatever the program was started with, and the terminal is always
// given back first.
bool isFault(int signal)
{
    switch (signal) {
    case SIGSEGV:
    case SIGBUS:
    case SIGILL:
    case SIGFPE:
    case SIGABRT:
    case SIGTRAP:
    case SIGSYS: return true;
    default: return false;
    }
}

int lastSignal()
{
#ifdef SIGRTMAX
    return SIGRTMAX;
#else
    return NSIG - 1;
#endif
}

}  // namespace

void installSignalHandlers(const SignalSetup& setup)
{
    installed = setup;
    openWakePipe();
    // An end, once begun, is not stopped or continued halfway: a stop's
    // retake would leave the terminal raw behind the dying program.
    sigset_t everything;
    sigfillset(&everything);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (int signal : {SIGTSTP, SIGTTIN, SIGTTOU}) sigaddset(&stopSignals, signal);
    // A continue, or another stop, that comes while the terminal is being
    // given back for a stop waits until the stop, where it is counted (and
    // the continue discards the other stop).
    sigset_t stopAndContinue = stopSignals;
    sigaddset(&stopAndContinue, SIGCONT);
    sigset_t nothing;
    sigemptyset(&nothing);
    for (int signal = 1; signal <= lastSignal(); ++signal) {
        int error = 0;
        switch (defaultAction(signal)) {
        case DefaultAction::end:
            error = isFault(signal) ? handle(signal, endBySignal, everything)
                                    : handleIfAtDefault(signal, endBySignal, everything);
            break;
        case DefaultAction::stop: error = handleIfAtDefault(signal, stopBySignal, stopAndContinue); break;
        // A stop that comes while the terminal is being taken again waits
        // until it has been taken.
        case DefaultAction::resume: error = handleIfAtDefault(signal, resumed, stopSignals); break;
        case DefaultAction::resize: error = handleIfAtDefault(signal, resized, nothing); break;
        case DefaultAction::nothing: break;
        }
        if (error != 0) throw HandlersNotInstalled{error};
    }
}

void setTerminalRestore(std::string_view bytes)
{
    const int free = displayRestoreInUse == 0 ? 1 : 0;
    DisplayRestore& restore = displayRestores[free];
    restore.size = std::min(bytes.size(), maxTerminalRestore);
    std::copy_n(bytes.data(), restore.size, restore.bytes);
    // A handler that sees the new index must see the bytes too.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    displayRestoreInUse = free;
}

void stopRetakingTheTerminal()
{
    givenBackForGood = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

void writeTerminalRestoreOnceMore() { giveDisplayBack(); }

int repaintWakeFd() { return wakePipe[0]; }

bool takeRepaintRequest()
{
    if (!repaintRequested) return false;
    repaintRequested = 0;
    return true;
}

}  // namespace kelvaro
