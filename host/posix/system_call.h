#pragma once
// System calls that fail only for a moment. EINTR: a signal came before the
// call did anything. EAGAIN from a call with no "not ready" of its own: the
// kernel was short of something just then. Each is retried where it is met,
// so that what a caller sees is a real failure.
#include <cerrno>
#include <ctime>

namespace kelvaro {

// Which of the two a call site retries.
enum RetriedFailures : int {
    retryInterrupted = 1,  // EINTR
    retryShortage = 2,     // EAGAIN (EWOULDBLOCK)
    retryBoth = retryInterrupted | retryShortage,
};

// Calls `call`, a lambda around one system call that returns -1 and sets
// errno when it fails, again while it fails in one of the ways chosen. A
// shortage is retried after a short pause, so that one that lasts costs no
// processor time. Async-signal-safe.
//
// Where EAGAIN means "nothing yet" (a read or write of a descriptor that
// may be non-blocking, or the wake pipe), it is not a shortage: such a site
// retries EINTR only and waits with poll. Where EINTR must end a wait (a
// wait for a key wakes up to repaint), the site retries shortages only.
template <int retried = retryBoth, typename Call>
auto retrying(Call&& call)
{
    for (;;) {
        auto result = call();
        if (result != -1) return result;
        const int error = errno;
        if (error == EINTR && (retried & retryInterrupted) != 0) continue;
        if ((error == EAGAIN || error == EWOULDBLOCK) && (retried & retryShortage) != 0) {
            timespec pause{0, 1'000'000};
            ::nanosleep(&pause, nullptr);
            continue;
        }
        return result;
    }
}

}  // namespace kelvaro
