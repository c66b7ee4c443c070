#include "host/posix/input_wait.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "host/posix/system_call.h"

namespace kelvaro {

// Rounded up: a wait given the time left never ends before the deadline.
int millisecondsUntil(std::chrono::steady_clock::time_point deadline)
{
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool readableNow(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return retrying([&] { return ::poll(&p, 1, 0); }) > 0;
}

// Empties the wake pipe, which never blocks: EAGAIN is its end.
void drain(int wakeFd)
{
    char drained[64];
    while (retrying<retryInterrupted>([&] { return ::read(wakeFd, drained, sizeof drained); }) > 0) {}
}

// Waits for fd, or for a repaint request (a signal, or the byte it left in
// the wake pipe when it came just before the wait).
Waited waitForInput(int fd, int wakeFd, int timeoutMs)
{
    pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};  // a negative fd is left out
    // An interrupted wait is a wake-up: the signal may have asked for a
    // repaint.
    const int result = retrying<retryShortage>([&] { return ::poll(p, 2, timeoutMs); });
    if (result < 0) return errno == EINTR ? Waited::woken : Waited::failed;
    if (result == 0) return Waited::timedOut;
    if (p[0].revents != 0) return Waited::readable;
    drain(wakeFd);
    return Waited::woken;
}

}  // namespace kelvaro
