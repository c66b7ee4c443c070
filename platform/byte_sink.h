#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace kelvaro {

// Somewhere bytes go: a file descriptor, or memory in tests.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(std::string_view bytes) = 0;
};

// Writes to a file descriptor, whole, retrying after interruptions. A failed
// write (closed pipe, full disk, a terminal gone) is dropped: output never
// stops the program.
class FdSink final : public ByteSink {
public:
    explicit FdSink(int fd) : fd_(fd) {}
    void write(std::string_view bytes) override;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Collects the bytes; for tests and for measuring.
class StringSink final : public ByteSink {
public:
    void write(std::string_view bytes) override { bytes_.append(bytes); }
    std::string& bytes() { return bytes_; }

private:
    std::string bytes_;
};

// Stream output: large blocks to a sink, sent on flush() or when full.
class BufferedOutput final : public ByteSink {
public:
    explicit BufferedOutput(ByteSink& target, std::size_t capacity = 1 << 16);
    void write(std::string_view bytes) override;
    void flush();

private:
    ByteSink& target_;
    std::string buffer_;
    std::size_t capacity_;
};

// Writes all of the bytes to fd; async-signal-safe; errors ignored.
void writeAllToFd(int fd, const char* data, std::size_t size);

}  // namespace kelvaro
