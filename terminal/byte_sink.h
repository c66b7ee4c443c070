#pragma once
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace kelvaro {

// Somewhere bytes go: a file descriptor, or memory in tests.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(std::string_view bytes) = 0;
};

// Output that could not be written (a full disk, a closed descriptor, a
// reader gone while SIGPIPE is ignored, a terminal gone): the program cannot
// go on as if it had been seen. error is the system's errno.
struct WriteFailed {
    int fd = -1;
    int error = 0;
};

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

// Collects the bytes; for tests and for measuring.
class StringSink final : public ByteSink {
public:
    void write(std::string_view bytes) override { bytes_.append(bytes); }
    std::string& bytes() { return bytes_; }

private:
    std::string bytes_;
};

// Stream output: large blocks to a sink, sent on flush() or when full. The
// common case, a few bytes that fit, is a copy and nothing more; a failure of
// the sink surfaces at the flush that meets it.
class BufferedOutput final : public ByteSink {
public:
    explicit BufferedOutput(ByteSink& target, std::size_t capacity = 1 << 17);
    BufferedOutput(const BufferedOutput&) = delete;
    BufferedOutput& operator=(const BufferedOutput&) = delete;
    void write(std::string_view bytes) override
    {
        if (bytes.size() <= room()) {
            std::memcpy(next_, bytes.data(), bytes.size());
            next_ += bytes.size();
        } else {
            writeLarge(bytes);
        }
    }
    void put(char byte)
    {
        if (next_ == end_) flush();
        *next_++ = byte;
    }
    // The next count bytes of the output, for the caller to fill in place;
    // null when they do not fit in the rest of the buffer (write and put
    // flush it first).
    char* claim(std::size_t count)
    {
        if (count > room()) return nullptr;
        char* at = next_;
        next_ += count;
        return at;
    }
    void flush();

private:
    std::size_t room() const { return static_cast<std::size_t>(end_ - next_); }
    // Out of line, so that the common cases above need no stack frame.
    [[gnu::noinline]] void writeLarge(std::string_view bytes);

    ByteSink& target_;
    std::string buffer_;
    char* next_;  // the first free byte of buffer_
    char* end_;
};

// Writes all of the bytes to fd, waiting without a time limit while a
// non-blocking descriptor is full. Returns 0, or the errno of the write that
// failed. Async-signal-safe.
int writeAllToFd(int fd, const char* data, std::size_t size);

}  // namespace kelvaro
