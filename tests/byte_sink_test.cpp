// Writing to a descriptor: a failure is raised, and nothing written after it
// can reach the output behind the gap the failure left.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/byte_sink.h"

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

}  // namespace
}  // namespace kelvaro
