#pragma once
// Output to a file descriptor.
#include <cstddef>
#include <string_view>

#include "terminal/byte_sink.h"

namespace kelvaro {

// Writes to a file descriptor, whole: retried after interruptions, and on a
// descriptor someone made non-blocking it waits for the reader as long as it
// takes. The first failure is thrown as WriteFailed, and so is every later
// write, which is not tried again: a write after a failure could put bytes
// into the output behind a gap.
class FdSink final : public ByteSink {
public:
    explicit FdSink(int fd) : fd_(fd) {}
    void write(std::string_view bytes) override;

private:
    int fd_;
    int failure_ = 0;
};

// Writes all of the bytes to fd, waiting without a time limit while a
// non-blocking descriptor is full. Returns 0, or the errno of the write that
// failed. Async-signal-safe.
int writeAllToFd(int fd, const char* data, std::size_t size);

}  // namespace kelvaro
