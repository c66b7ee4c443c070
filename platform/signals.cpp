#include "platform/signals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "platform/byte_sink.h"

namespace kelvaro {

namespace {

SignalSetup installed;
volatile std::sig_atomic_t repaintRequested = 0;
// A byte goes into this pipe with each repaint request, so that a wait for a
// key that began just after the request was last looked for still wakes up.
int wakePipe[2] = {-1, -1};

void requestRepaint()
{
    repaintRequested = 1;
    if (wakePipe[1] < 0) return;
    const int saved = errno;
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(wakePipe[1], &byte, 1);  // a full pipe wakes anyway
    errno = saved;
}

void openWakePipe()
{
    if (wakePipe[0] >= 0 || ::pipe(wakePipe) != 0) return;
    for (int fd : wakePipe) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
}

// Scroll region reset, the terminal's default cursor shape, cursor shown.
constexpr char displayReset[] = "\x1b[r\x1b[0 q\x1b[?25h";

// The display's own state put back: scroll region, cursor shape, cursor shown.
void resetDisplay(int displayFd)
{
    if (displayFd >= 0) writeAllToFd(displayFd, displayReset, sizeof displayReset - 1);
}

void giveTerminalBack()
{
    if (installed.restoreModes) installed.restoreModes();
    resetDisplay(installed.displayFd);
}

void endBySignal(int signal)
{
    giveTerminalBack();
    // Die of the same signal, so the parent sees the real cause. It is
    // blocked while this handler runs and strikes as soon as it returns (a
    // crash signal strikes again at the faulting instruction).
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

void stopBySignal(int)
{
    giveTerminalBack();
    std::signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::raise(SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // the program stops here
    // Resumed: take the terminal again; the screen is repainted at once.
    std::signal(SIGTSTP, stopBySignal);
    if (installed.retakeModes) installed.retakeModes();
    requestRepaint();
}

void resumed(int)
{
    // Also after a stop that gave no warning (SIGSTOP): the terminal may have
    // been used meanwhile.
    if (installed.retakeModes) installed.retakeModes();
    requestRepaint();
}

void resized(int) { requestRepaint(); }

void handle(int signal, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait for a key must wake up to repaint.
    action.sa_flags = 0;
    sigaction(signal, &action, nullptr);
}

}  // namespace

void installSignalHandlers(const SignalSetup& setup)
{
    installed = setup;
    openWakePipe();
    std::signal(SIGPIPE, SIG_IGN);
    for (int signal : {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        handle(signal, endBySignal);
    handle(SIGTSTP, stopBySignal);
    handle(SIGCONT, resumed);
    handle(SIGWINCH, resized);
}

int repaintWakeFd() { return wakePipe[0]; }

void drainRepaintWake()
{
    if (wakePipe[0] < 0) return;
    char drained[64];
    while (::read(wakePipe[0], drained, sizeof drained) > 0) {
    }
}

bool takeRepaintRequest()
{
    if (!repaintRequested) return false;
    repaintRequested = 0;
    return true;
}

}  // namespace kelvaro
