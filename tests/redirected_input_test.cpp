// Answers from a redirected standard input: CR, LF and CR LF each end an
// answer, also with a pair split over two reads; the end of the input ends
// an answer begun; the first 255 characters of a long answer are kept
// however the bytes arrive. Checked on StreamInput itself, on line entry, and
// on the program, whose output must not depend on the line ends of its input.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <ostream>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "console/key_table.h"
#include "console/line_editor.h"
#include "console/run_time_error.h"
#include "support/input_in_pieces.h"
#include "support/pty_session.h"
#include "host/posix/stream_input.h"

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

void PrintTo(const LineEndCase& c, std::ostream* out) { *out << c.name; }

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

INSTANTIATE_TEST_SUITE_P(
    Bytes, StreamLineEndTest,
    ::testing::Combine(
        ::testing::Values(LineEndCase{"CrLf", "a\r\nb\r\n", {'a', 13, 'b', 13}},
                          LineEndCase{"Lf", "a\nb\n", {'a', 13, 'b', 13}},
                          LineEndCase{"Cr", "a\rb\r", {'a', 13, 'b', 13}},
                          LineEndCase{"LfCrIsTwo", "a\n\rb\r", {'a', 13, 13, 'b', 13}},
                          LineEndCase{"CrCrLfIsTwo", "a\r\r\nb\r", {'a', 13, 13, 'b', 13}},
                          LineEndCase{"CrLfLfIsTwo", "a\r\n\nb\n", {'a', 13, 13, 'b', 13}},
                          LineEndCase{"OnlyTheLfRightAfterTheCr", "a\r\x08\nb", {'a', 13, 8, 13, 'b', 13}},
                          LineEndCase{"EndInsideAnAnswer", "a\rbc", {'a', 13, 'b', 'c', 13}},
                          LineEndCase{"EndAfterAnEsc", "a\n\x1b", {'a', 13, 27, 13}},
                          LineEndCase{"EndAfterARefusedByte", std::string("a\n\0", 3), {'a', 13, 0, 13}},
                          LineEndCase{"EndRightAfterALineEnd", "a\r\n", {'a', 13}}, LineEndCase{"Nothing", "", {}}),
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
    void send(std::string_view bytes)
    {
        ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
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

// A pipe left non-blocking by whoever gave it, and nothing in it yet: the
// read waits for the writer, with no wake hook to call meanwhile.
TEST_F(StreamInputPipeTest, ANonBlockingPipeIsWaitedFor)
{
    ASSERT_EQ(::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK), 0);
    StreamInput input(ends[0]);
    std::thread writer([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        [[maybe_unused]] const ssize_t written = ::write(ends[1], "x\r", 2);
    });
    EXPECT_EQ(input.readKey(), 'x');
    EXPECT_EQ(input.readKey(), 13);
    writer.join();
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

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

// One answer of the table entered on an 80 x 25 screen: the answer kept,
// and the bells the terminal got.
void expectTheFirst255(const LimitCase& c, KeySource& keys)
{
    TerminalInfo info;
    info.stdinIsTerminal = info.stdoutIsTerminal = info.canPositionCursor = true;
    info.columns = 80;
    info.rows = 25;
    StringSink terminal;
    Screen screen;
    screen.initScreen(info, terminal);
    screen.clearScreen();
    Console console{screen, keys};
    AnswerLine answer;
    EXPECT_EQ(editAnswerLine(console, answer), c.answer);
    screen.flush();
    EXPECT_EQ(std::count(terminal.bytes().begin(), terminal.bytes().end(), '\a'), c.bells);
}

class RedirectedLimitTest : public ::testing::TestWithParam<std::tuple<LimitCase, std::size_t>> {};

TEST_P(RedirectedLimitTest, KeepsTheFirst255AndRefusesEachByteBeyond)
{
    const auto& [c, pieceSize] = GetParam();
    PiecewiseBytes bytes(c.bytes, pieceSize);
    expectTheFirst255(c, bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RedirectedLimitTest,
    ::testing::Combine(::testing::Values(LimitCase{"Long", letters(300) + "\r", letters(255), 45},
                                         LimitCase{"OneTooMany", letters(256) + "\r", letters(255), 1},
                                         LimitCase{"Exactly255", letters(255) + "\r", letters(255), 0},
                                         // Ctrl+K (Home) and Ctrl+R (insert): 5 of the 10 inserted fit.
                                         LimitCase{"InsertedInAFullLine",
                                                   std::string(250, 'a') + "\x0b\x12"
                                                                           "0123456789\r",
                                                   "01234" + std::string(250, 'a'), 5},
                                         // Two Ctrl+] (Left) from the end of 252: overwriting from index 250,
                                         // the third character lengthens the line.
                                         LimitCase{"OverwritingPastTheEnd",
                                                   std::string(252, 'a') + "\x1d\x1d"
                                                                           "0123456789\r",
                                                   std::string(250, 'a') + "01234", 5},
                                         // The 6 blanks of the Tab at index 250 do not all fit: none is entered.
                                         LimitCase{"TabRefusedWhole", std::string(250, 'a') + "\txyzuvw\r",
                                                   std::string(250, 'a') + "xyzuv", 2}),
                       ::testing::Values(std::size_t(1), std::size_t(7), std::size_t(16), std::size_t(17),
                                         std::size_t(1000))),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "InPiecesOf" + std::to_string(std::get<1>(info.param));
    });

// The same table with the bytes in a file, read in blocks of the piece size:
// line entry takes the runs of characters from the blocks at once.
TEST_P(RedirectedLimitTest, KeepsTheFirst255FromBlocksOfAFile)
{
    const auto& [c, blockSize] = GetParam();
    const int fd = fileOf(c.bytes);
    ASSERT_GE(fd, 0);
    StreamInput bytes(fd, blockSize);
    expectTheFirst255(c, bytes);
    ::close(fd);
}

// ---- runs of characters taken at once ------------------------------------------

// Every code at every place of the first 24 bytes, among characters of
// every kind: the run ends exactly where editActionOf first does not enter
// a character as it stands.
TEST(PlainCharacterRun, EndsAtTheFirstByteOfAnotherKind)
{
    for (char among : {' ', 'a', '\x7f', '\x80', '\xfc', '\xfe', '\xff'}) {
        for (int code = 0; code < 256; ++code) {
            for (std::size_t place = 0; place < 24; ++place) {
                std::string bytes(30, among);
                bytes[place] = static_cast<char>(code);
                const Key key = Key(code);
                const bool entered = key >= 32 && editActionOf(key) == EditAction::enterCharacter;
                const std::size_t expected = entered ? bytes.size() : place;
                ASSERT_EQ(plainCharacterRun(bytes), expected) << "code " << code << " at " << place;
                ASSERT_EQ(plainCharacterRun(std::string_view(bytes).substr(0, place + 1)), entered ? place + 1 : place);
            }
        }
    }
    EXPECT_EQ(plainCharacterRun(""), 0u);
}

// The bytes of an input given as keys one at a time: nothing is shown
// ahead, so line entry takes every byte through readKey.
class KeyByKey final : public KeySource {
public:
    explicit KeyByKey(KeySource& input) : input_(input) {}
    Key readKey() override { return input_.readKey(); }
    bool keyWaiting() override { return input_.keyWaiting(); }
    void discardTypeAhead() override { input_.discardTypeAhead(); }
    bool isRedirectedInput() const override { return true; }

private:
    KeySource& input_;
};

// What line entry made of an input: every answer, how entry ended, and the
// bytes the screen sent to the terminal or the stream wrote.
struct Entered {
    std::vector<std::string> answers;
    std::string ending;
    std::string output;
};

// Every answer line entry makes of the keys, given as they come or one at a
// time, on the screen or to the stream; the stream writes into a
// StreamSink.
template <class StreamSink>
Entered enterEveryAnswerFrom(KeySource& input, bool keyByKey, bool onTheScreen)
{
    Entered entered;
    KeyByKey oneAtATime(input);
    KeySource& keys = keyByKey ? static_cast<KeySource&>(oneAtATime) : input;
    TerminalInfo info;
    info.stdoutIsTerminal = info.canPositionCursor = true;
    info.columns = 80;
    info.rows = 25;
    StringSink sink;
    StreamSink streamSink;
    Screen screen;
    StreamOutput stream(TerminalInfo{}, streamSink);
    if (onTheScreen) {
        screen.initScreen(info, sink);
        screen.clearScreen();
    }
    Console console = onTheScreen ? Console{screen, keys} : Console{stream, keys};
    AnswerLine answer;
    try {
        for (;;) {
            entered.answers.emplace_back(editAnswerLine(console, answer));
            console.output.endLine();
        }
    } catch (const BreakRequested&) {
        entered.ending = "break";
    } catch (const RunTimeError& error) {
        entered.ending = "error " + std::to_string(error.number);
    }
    console.output.flush();
    entered.output = onTheScreen ? sink.bytes() : streamSink.bytes();
    return entered;
}

Entered enterEveryAnswer(const std::string& bytes, std::size_t blockSize, bool keyByKey, bool onTheScreen)
{
    const int fd = fileOf(bytes);
    if (fd < 0) return {{}, "no file", {}};
    StreamInput input(fd, blockSize);
    Entered entered = enterEveryAnswerFrom<StringSink>(input, keyByKey, onTheScreen);
    ::close(fd);
    return entered;
}

// Bytes that arrive in pieces, as from a pipe whose writer waits for each
// piece to be read: the rest of a piece is shown ahead, and at its end no
// key waits until line entry reads again. Each byte is the key of its code.
class PiecewiseRuns final : public KeySource {
public:
    PiecewiseRuns(std::string bytes, std::size_t pieceSize) : bytes_(std::move(bytes)), pieceSize_(pieceSize) {}
    Key readKey() override
    {
        if (next_ == bytes_.size()) return keyEndOfInput;
        if (next_ == pieceEnd_) pieceEnd_ = std::min(bytes_.size(), next_ + pieceSize_);
        return Key(static_cast<unsigned char>(bytes_[next_++]));
    }
    bool keyWaiting() override { return next_ < pieceEnd_ || next_ == bytes_.size(); }
    void discardTypeAhead() override {}
    bool isRedirectedInput() const override { return true; }
    std::string_view bytesAhead() const override { return std::string_view(bytes_).substr(next_, pieceEnd_ - next_); }
    void skipAhead(std::size_t count) override { next_ += count; }

private:
    std::string bytes_;
    std::size_t pieceSize_;
    std::size_t next_ = 0;
    std::size_t pieceEnd_ = 0;
};

// The bytes of each write, each write closed by a "|": a stream's output
// with the places where it was flushed.
class WriteMarkingSink final : public ByteSink {
public:
    void write(std::string_view bytes) override
    {
        bytes_.append(bytes);
        bytes_ += '|';
    }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

Entered enterEveryAnswerInPieces(const std::string& bytes, std::size_t pieceSize, bool keyByKey, bool onTheScreen)
{
    PiecewiseRuns input(bytes, pieceSize);
    return enterEveryAnswerFrom<WriteMarkingSink>(input, keyByKey, onTheScreen);
}

std::string everyByteBut(char left)
{
    std::string bytes;
    for (int code = 0; code < 256; ++code)
        if (code != static_cast<unsigned char>(left)) bytes += static_cast<char>(code);
    return bytes;
}

struct RunCase {
    const char* name;
    std::string bytes;
};

void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

// Runs of 7, 8, 9, 15, 16 and 17 characters, about the eight-byte steps in
// which runs are found, each with one byte of another kind at each place:
// bytes that edit, one dropped, one refused, control codes entered as
// characters, and the first and last bytes that are characters.
std::string aByteOfAnotherKindAtEachPlace()
{
    std::string bytes;
    for (std::size_t length : {7u, 8u, 9u, 15u, 16u, 17u}) {
        for (std::size_t place = 0; place < length; ++place) {
            for (char other : {'\x08', '\x1b', '\t', '\x0b', '\xfd', '\0', '\x01', '\x1f', ' ', '\xfc', '\xfe'}) {
                std::string answer = letters(length);
                answer[place] = other;
                bytes += answer + "\r";
            }
        }
    }
    return bytes;
}

// A first run of 254, 255 and 256 characters followed by each kind of key.
std::string firstRunsAtTheLimit()
{
    std::string bytes;
    for (std::size_t length : {254u, 255u, 256u})
        for (const char* after : {"\r", "\x08\r", "\x1dx\r", "\x1bx\r", "\t\r", "\x01\r"})
            bytes += letters(length) + after;
    return bytes;
}

const RunCase runCases[] = {
    {"AByteOfAnotherKindAtEachPlace", aByteOfAnotherKindAtEachPlace()},
    {"FirstRunsAtTheLimit", firstRunsAtTheLimit()},
    {"FirstRunAtTheLimitAndTheEnd", letters(255)},
    {"FirstRunPastTheLimitAndABreak", letters(256) + "\x03"},
    {"ShortAnswers", "ACME\r80\n100\r\n20\rN"},
    {"Exactly255", letters(255) + "\r"},
    {"OneTooMany", letters(256) + "\r"},
    // After a first answer, when the next one has been read already.
    {"Exactly255AfterAnAnswer", "x\r" + letters(255) + "\r"},
    {"OneTooManyAfterAnAnswer", "x\r" + letters(256) + "\r"},
    {"EditingAfterAFullRun", "x\r" + letters(255) + "\x1d\x1d\x08" + letters(3) + "\r"},
    {"Long", letters(300) + "\r\nnext\r\n"},
    // Past the end of a whole block of the input.
    {"LongerThanABlock", letters(70000) + "\n" + letters(300) + "\n"},
    {"LongWithoutALineEnd", letters(300)},
    // Ctrl+A and Ctrl+D entered, 253 dropped, NUL refused with the bell.
    {"ControlCodesInsideARun", std::string("ab\x01"
                                           "cd\x04"
                                           "ef\xfd"
                                           "gh\0ij\r",
                                           15)},
    // Backspace, Home, insert, Esc, Tab and Right between runs.
    {"EditingInsideARun", "abcdef\x08\x08xy\x0b\x12zz\r"
                          "abc\x1bq\tr\x1cs\r"},
    {"ControlCodesAfterAFullLine", letters(260) + "\x01\x01" + letters(20) + "\x0bXYZ\r"},
    {"InsertingIntoAFullLine", letters(250) + "\x0b\x12" + letters(40) + "\r"},
    {"OverwritingPastTheEnd", letters(252) + "\x1d\x1d" + letters(10) + "\x1d" + letters(3) + "\r"},
    {"TabAtTheLimit", letters(250) + "\t" + letters(10) + "\r"},
    {"LineEndsOfEveryKind",
     letters(15) + "\r\n" + letters(16) + "\r\n" + letters(17) + "\n\r" + letters(31) + "\r\r\n"},
    {"Break", "abc\x03"
              "def\r"},
    {"BreakAfterAFullLine", letters(300) + "\x03"},
    {"EveryByte", everyByteBut('\x03') + everyByteBut('\x03') + "\x03"},
    {"HighCodes", "\x80\xff\xfe\xfc\xfd\xa0 ~\x7f\x9b\r"},
};

// The same answers, end and output, bells included, from the keys taken
// at once and one by one.
void expectTheSame(const Entered& atOnce, const Entered& oneByOne)
{
    EXPECT_EQ(atOnce.answers, oneByOne.answers);
    EXPECT_EQ(atOnce.ending, oneByOne.ending);
    EXPECT_TRUE(atOnce.output == oneByOne.output)
        << "sizes " << atOnce.output.size() << " and " << oneByOne.output.size() << ", bells "
        << std::count(atOnce.output.begin(), atOnce.output.end(), '\a') << " and "
        << std::count(oneByOne.output.begin(), oneByOne.output.end(), '\a');
}

// However the blocks of the input fall (a line end split across two reads,
// a run cut at the end of a block), a run taken at once gives the same
// answers, the same end, and the same bytes on the screen, bells included,
// as its bytes taken one key at a time.
class CharacterRunTest : public ::testing::TestWithParam<std::tuple<RunCase, std::size_t, bool>> {};

TEST_P(CharacterRunTest, GivesWhatTheKeysOneAtATimeGive)
{
    const auto& [c, blockSize, onTheScreen] = GetParam();
    const Entered atOnce = enterEveryAnswer(c.bytes, blockSize, false, onTheScreen);
    const Entered oneByOne = enterEveryAnswer(c.bytes, blockSize, true, onTheScreen);
    expectTheSame(atOnce, oneByOne);
    EXPECT_FALSE(atOnce.ending.empty());
}

INSTANTIATE_TEST_SUITE_P(Runs, CharacterRunTest,
                         ::testing::Combine(::testing::ValuesIn(runCases),
                                            ::testing::Values(std::size_t(1), std::size_t(2), std::size_t(7),
                                                              std::size_t(16), std::size_t(17), std::size_t(100),
                                                              StreamInput::kBlockSize),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "InBlocksOf" +
                                    std::to_string(std::get<1>(info.param)) +
                                    (std::get<2>(info.param) ? "OnTheScreen" : "ToTheStream");
                         });

// Pieces that end inside a run or an answer: the screen is brought up to
// date, and the stream written, where the keys one at a time bring it and
// write it, when no key waits.
class CharacterRunInPiecesTest : public ::testing::TestWithParam<std::tuple<RunCase, std::size_t, bool>> {};

TEST_P(CharacterRunInPiecesTest, GivesWhatTheKeysOneAtATimeGive)
{
    const auto& [c, pieceSize, onTheScreen] = GetParam();
    const Entered atOnce = enterEveryAnswerInPieces(c.bytes, pieceSize, false, onTheScreen);
    const Entered oneByOne = enterEveryAnswerInPieces(c.bytes, pieceSize, true, onTheScreen);
    expectTheSame(atOnce, oneByOne);
}

INSTANTIATE_TEST_SUITE_P(Runs, CharacterRunInPiecesTest,
                         ::testing::Combine(::testing::ValuesIn(runCases),
                                            ::testing::Values(std::size_t(1), std::size_t(2), std::size_t(7),
                                                              std::size_t(16), std::size_t(17), std::size_t(100),
                                                              StreamInput::kBlockSize),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "InPiecesOf" +
                                    std::to_string(std::get<1>(info.param)) +
                                    (std::get<2>(info.param) ? "OnTheScreen" : "ToTheStream");
                         });

// ---- the program ---------------------------------------------------------------

// The answers of a run as the lines of a text file.
struct AnswerSet {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> inReport;  // in this order
    int status;                         // the exit status, whatever the line ends
};

void PrintTo(const AnswerSet& set, std::ostream* out) { *out << set.name; }

const AnswerSet answerSets[] = {
    {"TwoPassesWithARefusal",
     {"ACME", "12,5", "80", "100", "20", "y", std::string(100, 'B'), "1", "3", "30", "N"},
     {"? 12,5\r\n\r\nRedo from start\r\n? 80\r\n", "ACME is, at this time, selling for 80 ",
      "? " + std::string(100, 'B') + "\r\n", "\r\n is, at this time, selling for 1 ", "? N\r\n"},
     0},
    // The end of the input at each question: the report names the place
    // just after that question's input statement.
    {"InputEndsBeforeTheName",
     {},
     {"  Enter name or symbol of stock\r\n? \r\nInput past end of file in module KELVARO  at address 0C2F:0067\r\n"},
     1},
    {"InputEndsBeforeThePresentValue",
     {"ACME"},
     {"? ACME\r\n", "? \r\nInput past end of file in module KELVARO  at address 0C2F:0086\r\n"},
     1},
    {"InputEndsBeforeTheHigh",
     {"ACME", "80"},
     {"? 80\r\n", "? \r\nInput past end of file in module KELVARO  at address 0C2F:00A5\r\n"},
     1},
    {"InputEndsBeforeTheFourthAnswer",
     {"ACME", "80", "100"},
     {"? 100\r\n", "? \r\nInput past end of file in module KELVARO  at address 0C2F:00C4\r\n"},
     1},
    {"InputEndsBeforeTheRepeatAnswer",
     {"ACME", "80", "100", "20"},
     {"(Y/N) ?\r\n? \r\nInput past end of file in module KELVARO  at address 0C2F:0270\r\n"},
     1},
};

// The same lines with each kind of line end, and without the last one.
std::vector<std::pair<std::string, std::string>> encodings(const std::vector<std::string>& lines)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const char* end : {"\r\n", "\n", "\r"}) {
        std::string file;
        for (const std::string& line : lines) file += line + end;
        files.emplace_back(end[0] == '\n' ? "LF" : end[1] == '\n' ? "CR LF" : "CR", file);
    }
    std::string unended = files[1].second;
    if (!unended.empty()) unended.pop_back();
    files.emplace_back("LF without the last", unended);
    return files;
}

std::string fileWith(const std::string& what, const std::string& bytes)
{
    const std::string path = temporaryPath(what);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f != nullptr) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

class LineEndsOfTheProgramTest : public ::testing::TestWithParam<AnswerSet> {};

// Answers and report both in files: the report is the same byte for byte.
TEST_P(LineEndsOfTheProgramTest, GiveTheSameStreamOutput)
{
    std::string first;
    for (const auto& [kind, file] : encodings(GetParam().lines)) {
        test::RedirectOptions options = test::redirectedOptions();
        options.input = file;
        options.stdinIsFile = true;
        options.stdoutIsFile = true;
        const test::RedirectedRun run = test::runRedirected(options);
        EXPECT_TRUE(run.status.exitedWith(GetParam().status)) << kind << ": " << run.status.describe();
        if (first.empty()) {
            first = run.standardOutput;
            std::size_t from = 0;
            for (const std::string& piece : GetParam().inReport) {
                std::size_t at = first.find(piece, from);
                ASSERT_NE(at, std::string::npos) << "missing or out of order: [" << piece << "]\n" << first;
                from = at + piece.size();
            }
        } else {
            EXPECT_EQ(run.standardOutput, first) << kind;
        }
    }
}

// Answers from a file, the screen on a terminal: the terminal receives the
// same bytes.
TEST_P(LineEndsOfTheProgramTest, GiveTheSameScreenOutput)
{
    std::string first;
    for (const auto& [kind, file] : encodings(GetParam().lines)) {
        test::SessionOptions options = test::programOptions();
        options.stdinFile = fileWith("answers", file);
        test::PtySession session(options);
        const test::ExitStatus status = session.waitForExit();
        std::remove(options.stdinFile->c_str());
        EXPECT_TRUE(status.exitedWith(GetParam().status)) << kind << ": " << status.describe();
        if (first.empty()) {
            first = session.output();
            ASSERT_FALSE(first.empty());
        } else {
            EXPECT_EQ(session.output(), first) << kind << "\n" << session.text();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, LineEndsOfTheProgramTest, ::testing::ValuesIn(answerSets),
                         [](const auto& info) { return std::string(info.param.name); });

// A name of 300 characters: the first 255 are the name, from a file and
// from a pipe written in pieces of any size alike.
TEST(LongAnswerOfTheProgram, KeepsItsFirst255CharactersHoweverTheBytesArrive)
{
    const std::string name = letters(300);
    const std::string input = name + "\n80\n100\n20\nN\n";
    test::RedirectOptions options = test::redirectedOptions();
    options.input = input;
    options.stdinIsFile = true;
    options.stdoutIsFile = true;
    const test::RedirectedRun fromFile = test::runRedirected(options);
    EXPECT_TRUE(fromFile.status.exitedWith(0)) << fromFile.status.describe();
    const std::string kept = letters(255);
    EXPECT_NE(fromFile.standardOutput.find("\r\n? " + kept + "\r\n"), std::string::npos) << fromFile.standardOutput;
    EXPECT_NE(fromFile.standardOutput.find("\r\n" + kept + "\r\n is, at this time, selling for 80 \r\n"),
              std::string::npos)
        << fromFile.standardOutput;
    for (std::size_t pieceSize : {std::size_t(7), std::size_t(16), std::size_t(100)})
        EXPECT_EQ(test::runWithInputInPieces(input, pieceSize), fromFile.standardOutput) << "pieces of " << pieceSize;
}

}  // namespace
}  // namespace kelvaro
