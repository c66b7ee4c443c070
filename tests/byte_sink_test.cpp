// Writing to a descriptor: a failure is raised, and nothing written after it
// can reach the output behind the gap the failure left.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "terminal/byte_sink.h"
#include "host/posix/fd_sink.h"

namespace kelvaro {
namespace {

TEST(FdSinkTest, AFailureIsRaisedAndNothingIsWrittenAfterIt)
{
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    FdSink sink(fd);
    try {
        sink.write("lost to a full device");
        ADD_FAILURE() << "the write did not fail";
    } catch (const WriteFailed& failure) {
        EXPECT_EQ(failure.fd, fd);
        EXPECT_EQ(failure.error, ENOSPC);
    }
    // The same descriptor now a file that would take the bytes.
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(::dup2(::fileno(file), fd), fd);
    EXPECT_THROW(sink.write("after the gap"), WriteFailed);
    struct stat status;
    ASSERT_EQ(::fstat(fd, &status), 0);
    EXPECT_EQ(status.st_size, 0);
    ::close(fd);
    std::fclose(file);
}

// Bytes reach the sink in the order written, whichever way they were put in
// the buffer, and only at a flush or when the buffer is full.
TEST(BufferedOutputTest, KeepsTheOrderAcrossFullBuffers)
{
    StringSink sink;
    BufferedOutput out(sink, 8);
    out.write("abc");
    std::memcpy(out.claim(4), "defg", 4);
    EXPECT_EQ(sink.bytes(), "");
    EXPECT_EQ(out.claim(2), nullptr);  // only one byte left
    out.write("hij");                  // does not fit: the 7 before it go first
    EXPECT_EQ(sink.bytes(), "abcdefg");
    out.put('k');
    out.write("0123456789");  // larger than the buffer: straight through
    out.put('l');
    out.flush();
    EXPECT_EQ(sink.bytes(), "abcdefghijk0123456789l");
}

}  // namespace
}  // namespace kelvaro
