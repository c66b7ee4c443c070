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
            if (::poll(&p, 1, 1000) <= 0) return;
        } else {
            return;  // closed pipe, full disk, terminal gone: dropped
        }
    }
}

void FdSink::write(std::string_view bytes) { writeAllToFd(fd_, bytes.data(), bytes.size()); }

BufferedOutput::BufferedOutput(ByteSink& target, std::size_t capacity)
    : target_(target), capacity_(capacity)
{
    buffer_.reserve(capacity_);
}

void BufferedOutput::write(std::string_view bytes)
{
    if (buffer_.size() + bytes.size() > capacity_) {
        flush();
        if (bytes.size() >= capacity_) {
            target_.write(bytes);
            return;
        }
    }
    buffer_.append(bytes);
}

void BufferedOutput::flush()
{
    if (buffer_.empty()) return;
    target_.write(buffer_);
    buffer_.clear();
}

}  // namespace kelvaro
