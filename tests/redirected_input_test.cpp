// Answers from a redirected standard input: CR, LF and CR LF each end an
// answer, also with a pair split over two reads; the end of the input ends
// an answer begun; the first 255 characters of a long answer are kept
// however the bytes arrive. Checked on StreamInput itself, on line entry, and
// on the program, whose output must not depend on the line ends of its input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "console/line_editor.h"
#include "platform/keyboard.h"
#include "support/pty_session.h"

namespace kelvaro {
namespace {

// ---- StreamInput -------------------------------------------------------------

std::string temporaryPath(const std::string& what)
{
    return ::testing::TempDir() + "kelvaro-redirected-" + std::to_string(::getpid()) + "-" + what;
}

// A regular file holding the bytes, open for reading at its start.
int fileOf(const std::string& bytes)
{
    const std::string path = temporaryPath("keys");
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ::unlink(path.c_str());
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) return -1;
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

// Every key up to the end of the input.
std::vector<int> keysOf(StreamInput& input)
{
    std::vector<int> keys;
    for (Key key = input.readKey(); key != keyEndOfInput; key = input.readKey()) keys.push_back(key);
    return keys;
}

struct LineEndCase {
    const char* name;
    std::string bytes;
    std::vector<int> keys;
};

// Each case from a file read one byte at a time (every pair split over two
// reads) and in one read.
class StreamLineEndTest : public ::testing::TestWithParam<std::tuple<LineEndCase, std::size_t>> {};

TEST_P(StreamLineEndTest, GivesOneEnterForEachLineEnd)
{
    const auto& [c, blockSize] = GetParam();
    int fd = fileOf(c.bytes);
    ASSERT_GE(fd, 0);
    StreamInput input(fd, blockSize);
    EXPECT_EQ(keysOf(input), c.keys);
    EXPECT_EQ(input.readKey(), keyEndOfInput) << "the end stays";
    ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Bytes, StreamLineEndTest, ::testing::Combine(::testing::Values(
    LineEndCase{"CrLf", "a\r\nb\r\n", {'a', 13, 'b', 13}},
    LineEndCase{"Lf", "a\nb\n", {'a', 13, 'b', 13}},
    LineEndCase{"Cr", "a\rb\r", {'a', 13, 'b', 13}},
    LineEndCase{"LfCrIsTwo", "a\n\rb\r", {'a', 13, 13, 'b', 13}},
    LineEndCase{"CrCrLfIsTwo", "a\r\r\nb\r", {'a', 13, 13, 'b', 13}},
    LineEndCase{"CrLfLfIsTwo", "a\r\n\nb\n", {'a', 13, 13, 'b', 13}},
    LineEndCase{"OnlyTheLfRightAfterTheCr", "a\r\x08\nb", {'a', 13, 8, 13, 'b', 13}},
    LineEndCase{"EndInsideAnAnswer", "a\rbc", {'a', 13, 'b', 'c', 13}},
    LineEndCase{"EndAfterAnEsc", "a\n\x1b", {'a', 13, 27, 13}},
    LineEndCase{"EndAfterARefusedByte", std::string("a\n\0", 3), {'a', 13, 0, 13}},
    LineEndCase{"EndRightAfterALineEnd", "a\r\n", {'a', 13}},
    LineEndCase{"Nothing", "", {}}),
    ::testing::Values(std::size_t(1), StreamInput::kBlockSize)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) == 1 ? "ByteByByte" : "AtOnce");
    });

class StreamInputPipeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::pipe(ends), 0); }
    void TearDown() override
    {
        if (ends[1] >= 0) ::close(ends[1]);
        ::close(ends[0]);
    }
    void send(std::string_view bytes) { ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    void closeWriter()
    {
        ::close(ends[1]);
        ends[1] = -1;
    }
    int ends[2] = {-1, -1};
};

TEST_F(StreamInputPipeTest, ACrAtTheEndOfOneWritePairsWithTheLfOfTheNext)
{
    StreamInput input(ends[0]);
    send("ab\r");
    EXPECT_EQ(input.readKey(), 'a');
    EXPECT_EQ(input.readKey(), 'b');
    EXPECT_EQ(input.readKey(), 13);
    EXPECT_FALSE(input.keyWaiting());
    send("\n");
    EXPECT_FALSE(input.keyWaiting()) << "the LF of the CR LF is no key waiting";
    send("\n");
    EXPECT_TRUE(input.keyWaiting());
    EXPECT_EQ(input.readKey(), 13) << "a second LF is a line end of its own";
    send("c\r");
    EXPECT_EQ(input.readKey(), 'c');
    EXPECT_EQ(input.readKey(), 13);
    send("\nd");  // read by readKey itself, without keyWaiting before it
    EXPECT_EQ(input.readKey(), 'd');
    closeWriter();
    EXPECT_TRUE(input.keyWaiting());
    EXPECT_EQ(input.readKey(), 13) << "the end inside the answer \"d\" ends it";
    EXPECT_EQ(input.readKey(), keyEndOfInput);
}

TEST_F(StreamInputPipeTest, TheEndRightAfterACrIsTheEndOfTheInput)
{
    StreamInput input(ends[0]);
    send("n\r");
    EXPECT_EQ(input.readKey(), 'n');
    EXPECT_EQ(input.readKey(), 13);
    closeWriter();
    EXPECT_TRUE(input.keyWaiting());
    EXPECT_EQ(input.readKey(), keyEndOfInput);
}

// The LF of the last answer's CR LF belongs to that answer, also when it is
// still unread in the file: the next command of a script starts after it.
TEST(StreamInputGiveBack, TheLfOfTheLastCrLfIsNotGivenBack)
{
    for (std::size_t blockSize : {std::size_t(2), std::size_t(3), StreamInput::kBlockSize}) {
        int fd = fileOf("n\r\nnext\n");
        ASSERT_GE(fd, 0);
        StreamInput input(fd, blockSize);
        EXPECT_EQ(input.readKey(), 'n');
        EXPECT_EQ(input.readKey(), 13);
        input.giveBackUnread();
        EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 3) << "block size " << blockSize;
        char next = 0;
        EXPECT_EQ(::read(fd, &next, 1), 1);
        EXPECT_EQ(next, 'n');
        ::close(fd);
    }
    int fd = fileOf("n\rnext\n");
    ASSERT_GE(fd, 0);
    StreamInput input(fd, 2);
    EXPECT_EQ(input.readKey(), 'n');
    EXPECT_EQ(input.readKey(), 13);
    input.giveBackUnread();
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 2) << "a byte other than LF after the CR is the next command's";
    ::close(fd);
}

// ---- the 255 characters in line entry ------------------------------------------

// Bytes of a redirected input that arrive in pieces: the bytes of a piece
// are waiting once its first is read; at its end none is, until the next
// piece arrives when line entry reads again.
class PiecewiseBytes final : public KeySource {
public:
    PiecewiseBytes(std::string bytes, std::size_t pieceSize) : bytes_(std::move(bytes)), pieceSize_(pieceSize) {}
    Key readKey() override
    {
        if (next_ == bytes_.size()) return keyEndOfInput;
        if (next_ == pieceEnd_) pieceEnd_ = std::min(bytes_.size(), next_ + pieceSize_);
        return Key(static_cast<unsigned char>(bytes_[next_++]));
    }
    bool keyWaiting() override { return next_ < pieceEnd_; }
    void discardTypeAhead() override {}
    bool isRedirectedInput() const override { return true; }

private:
    std::string bytes_;
    std::size_t pieceSize_;
    std::size_t next_ = 0;
    std::size_t pieceEnd_ = 0;
};

std::string letters(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

struct LimitCase {
    const char* name;
    std::string bytes;  // one answer and its CR
    std::string answer;
    int bells;
};

class RedirectedLimitTest : public ::testing::TestWithParam<std::tuple<LimitCase, std::size_t>> {};

TEST_P(RedirectedLimitTest, KeepsTheFirst255AndRefusesEachByteBeyond)
{
    const auto& [c, pieceSize] = GetParam();
    TerminalInfo info;
    info.stdinIsTerminal = info.stdoutIsTerminal = info.canPositionCursor = true;
    info.columns = 80;
    info.rows = 25;
    StringSink terminal;
    Screen screen;
    screen.initScreen(info, terminal);
    screen.clearScreen();
    PiecewiseBytes bytes(c.bytes, pieceSize);
    Console console{screen, bytes};
    AnswerLine answer;
    EXPECT_EQ(editAnswerLine(console, answer), c.answer);
    screen.flush();
    EXPECT_EQ(std::count(terminal.bytes().begin(), terminal.bytes().end(), '\a'), c.bells);
}

INSTANTIATE_TEST_SUITE_P(Answers, RedirectedLimitTest, ::testing::Combine(::testing::Values(
    LimitCase{"Long", letters(300) + "\r", letters(255), 45},
    LimitCase{"OneTooMany", letters(256) + "\r", letters(255), 1},
    LimitCase{"Exactly255", letters(255) + "\r", letters(255), 0},
    // Ctrl+K (Home) and Ctrl+R (insert): 5 of the 10 inserted fit.
    LimitCase{"InsertedInAFullLine", std::string(250, 'a') + "\x0b\x12" "0123456789\r",
              "01234" + std::string(250, 'a'), 5},
    // Two Ctrl+] (Left) from the end of 252: overwriting from index 250,
    // the third character lengthens the line.
    LimitCase{"OverwritingPastTheEnd", std::string(252, 'a') + "\x1d\x1d" "0123456789\r",
              std::string(250, 'a') + "01234", 5},
    // The 6 blanks of the Tab at index 250 do not all fit: none is entered.
    LimitCase{"TabRefusedWhole", std::string(250, 'a') + "\txyzuvw\r", std::string(250, 'a') + "xyzuv", 2}),
    ::testing::Values(std::size_t(1), std::size_t(7), std::size_t(16), std::size_t(17), std::size_t(1000))),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "InPiecesOf" + std::to_string(std::get<1>(info.param));
    });

}  // namespace
}  // namespace kelvaro
