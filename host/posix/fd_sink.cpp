#include "host/posix/fd_sink.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "host/posix/system_call.h"

namespace kelvaro {

namespace {

// Until fd can take more bytes, or has an error that the next write reports.
// A signal (a resize, a resume) only interrupts the wait; the bytes stay.
int waitUntilWritable(int fd)
{
    pollfd p{fd, POLLOUT, 0};
    return retrying([&] { return ::poll(&p, 1, -1); }) < 0 ? errno : 0;
}

}  // namespace

int writeAllToFd(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        // A signal (a resize, a resume) that comes while the write waits
        // for the reader ends it early, with or without some bytes written;
        // the rest follow.
        const ssize_t written = retrying<retryInterrupted>([&] { return ::write(fd, data, size); });
        if (written > 0) {
            data += written;
            size -= static_cast<std::size_t>(written);
        } else if (written == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
            // A non-blocking descriptor that is full: the reader decides
            // how long this takes, and nothing is dropped meanwhile. (A
            // blocking one that says so is writable again at once.)
            if (const int error = waitUntilWritable(fd)) return error;
        } else {
            return errno;
        }
    }
    return 0;
}

void FdSink::write(std::string_view bytes)
{
    if (failure_ == 0) failure_ = writeAllToFd(fd_, bytes.data(), bytes.size());
    if (failure_ != 0) throw WriteFailed{fd_, failure_};
}

}  // namespace kelvaro
