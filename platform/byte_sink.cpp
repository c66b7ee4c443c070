/*
 * Sends bytes to a file descriptor, directly or gathered first in a fixed buffer that passes them
 * on in order. What the descriptor will not take is dropped, and the caller is not told.
 */
#include "platform/byte_sink.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace kelvaro {

void writeAllToFd(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written > 0) {
            data += written;
            size -= static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A non-blocking descriptor that is full: wait until it drains.
            pollfd p{fd, POLLOUT, 0};
            // The limit is per wait, not for the whole block: a reader that takes some bytes
            // within each second keeps the loop going.
            if (::poll(&p, 1, 1000) <= 0) return;
        } else {
            return;  // closed pipe, full disk, terminal gone: dropped
        }
    }
}

void FdSink::write(std::string_view bytes) { writeAllToFd(fd_, bytes.data(), bytes.size()); }

BufferedOutput::BufferedOutput(ByteSink& target, std::size_t capacity) : target_(target), buffer_(capacity, '\0') {}

void BufferedOutput::writeLarge(std::string_view bytes)
{
    // Earlier bytes must leave first, or the direct write below would overtake them.
    flush();
    // With a capacity of 65536, a block of 65536 bytes goes straight through and one of 65535 is
    // copied.
    if (bytes.size() >= buffer_.size()) {
        target_.write(bytes);
        return;
    }
    std::memcpy(buffer_.data(), bytes.data(), bytes.size());
    used_ = bytes.size();
}

void BufferedOutput::flush()
{
    if (used_ == 0) return;
    target_.write(std::string_view(buffer_.data(), used_));
    used_ = 0;
}

}  // namespace kelvaro
