#pragma once
// Where output goes, as bytes: the interface that every writer writes
// through, whatever the host puts behind it, and the buffer of stream
// output.
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace kelvaro {

// Somewhere bytes go: a file descriptor of the host, or memory in tests.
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

}  // namespace kelvaro
