// The terminal's answers about its cursor shape, picked out of what it sends
// at start: the reader on bytes in pieces of every size, and the question
// and its wait on a real pseudo-terminal, keys typed meanwhile kept for the
// keyboard.
#include "host/posix/shape_question.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <optional>
#include <string>
#include <string_view>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "host/posix/terminal_keyboard.h"
#include "host/posix/raw_mode.h"

namespace kelvaro {
namespace {

constexpr std::string_view styleAnswer2 = "\x1bP1$r2 q\x1b\\";
constexpr std::string_view attributes = "\x1b[?62;22c";

struct Read {
    std::optional<int> style;
    std::string keys;
    bool answered = false;
};

// The bytes fed in the pieces given (their sizes, the last one repeated),
// then the wait's end.
Read readInPieces(std::string_view bytes, std::vector<std::size_t> pieces)
{
    ShapeAnswerReader reader;
    Read read;
    std::size_t at = 0;
    for (std::size_t n = 0; at < bytes.size(); ++n) {
        const std::size_t size = pieces[std::min(n, pieces.size() - 1)];
        reader.feed(bytes.substr(at, size), read.keys);
        at += size;
    }
    read.answered = reader.answered();
    reader.finish(read.keys);
    read.style = reader.cursorStyle();
    return read;
}

struct ReaderCase {
    const char* name;
    std::string bytes;
    std::optional<int> style;
    std::string keys;
    bool answered;
};

void PrintTo(const ReaderCase& c, std::ostream* out) { *out << c.name; }

std::string styleAnswer(std::string_view report) { return "\x1bP" + std::string(report) + "\x1b\\"; }

// Every case whole, split at every byte, in pieces of two and three, and
// byte by byte: an answer is the same however the reads cut it.
class ShapeAnswerReaderTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ShapeAnswerReaderTest, SameHoweverTheBytesArrive)
{
    const ReaderCase& c = GetParam();
    std::vector<std::vector<std::size_t>> splits = {{c.bytes.size() + 1}, {1}, {2}, {3}};
    for (std::size_t first = 1; first < c.bytes.size(); ++first) splits.push_back({first, c.bytes.size()});
    for (const auto& pieces : splits) {
        const Read read = readInPieces(c.bytes, pieces);
        const std::string how = "pieces of " + std::to_string(pieces[0]) + (pieces.size() > 1 ? ", then the rest" : "");
        EXPECT_EQ(read.style, c.style) << how;
        EXPECT_EQ(read.keys, c.keys) << how;
        EXPECT_EQ(read.answered, c.answered) << how;
    }
}

std::vector<ReaderCase> readerCases()
{
    std::vector<ReaderCase> cases;
    // Each style a terminal can report.
    for (int style = 0; style <= kMaxCursorStyle; ++style)
        cases.push_back({"Style", styleAnswer("1$r" + std::to_string(style) + " q") + std::string(attributes), style,
                         "", true});
    const std::string both = std::string(styleAnswer2) + std::string(attributes);
    const std::vector<ReaderCase> more = {
        {"NoAnswerYet", "", std::nullopt, "", false},
        {"OnlyTheAttributes", std::string(attributes), std::nullopt, "", true},
        {"TheAttributesOfAVt100", "\x1b[?1;2c", std::nullopt, "", true},
        {"TheStyleAloneIsNotTheEnd", std::string(styleAnswer2), 2, "", false},
        // A terminal that does not know the question.
        {"InvalidRequest", styleAnswer("0$r") + std::string(attributes), std::nullopt, "", true},
        {"InvalidRequestWithItsText", styleAnswer("0$r q") + std::string(attributes), std::nullopt, "", true},
        // DEC's terminals took 0 for a valid request: only DCS 1 $ r reports
        // a style.
        {"ZeroAsDecMeantIt", styleAnswer("0$r2 q") + std::string(attributes), std::nullopt, "", true},
        // Reports of no style: out of range, no number, another setting.
        {"StyleSeven", styleAnswer("1$r7 q") + std::string(attributes), std::nullopt, "", true},
        {"StyleTwelve", styleAnswer("1$r12 q") + std::string(attributes), std::nullopt, "", true},
        {"StyleWithALeadingZero", styleAnswer("1$r02 q") + std::string(attributes), std::nullopt, "", true},
        {"StyleBelowZero", styleAnswer("1$r/ q") + std::string(attributes), std::nullopt, "", true},
        {"NoNumber", styleAnswer("1$r q") + std::string(attributes), std::nullopt, "", true},
        {"AnotherSetting", styleAnswer("1$r0m") + std::string(attributes), std::nullopt, "", true},
        {"LetterInTheNumber", styleAnswer("1$r2x q") + std::string(attributes), std::nullopt, "", true},
        // Keys typed ahead around the answers, in the order typed.
        {"KeysAround", "AB" + std::string(styleAnswer2) + "C\rD" + std::string(attributes) + "EF", 2, "ABC\rDEF", true},
        {"KeysAfterTheEndAreKeysEvenIfTheyLookLikeAnAnswer",
         both + std::string(styleAnswer("1$r4 q")) + std::string(attributes), 2,
         std::string(styleAnswer("1$r4 q")) + std::string(attributes), true},
        // Keys of several bytes that begin as an answer does.
        {"ArrowKeys", "\x1b[D\x1b[1;5C" + both + "\x1b[A", 2, "\x1b[D\x1b[1;5C\x1b[A", true},
        {"AltP", "\x1bPx" + both, 2, "\x1bPx", true},
        {"AltPThenWhatLooksLikeAReport", "\x1bPx$r2 q\x1b\\" + both, 2, "\x1bPx$r2 q\x1b\\", true},
        {"EscThenAnAnswer", "\x1b" + both, 2, "\x1b", true},
        {"TwoEscsThenAnAnswer", "\x1b\x1b" + both, 2, "\x1b\x1b", true},
        {"FunctionKey", "\x1bOP\x1b[15~" + both, 2, "\x1bOP\x1b[15~", true},
        // Garbage: broken answers give their bytes back as keys.
        {"BrokenStyleAnswer", "\x1bP1$x" + both, 2, "\x1bP1$x", true},
        {"ControlInsideTheStyle", "\x1bP1$r2\r q\x1b\\" + std::string(attributes), std::nullopt,
         "\x1bP1$r2\r q\x1b\\", true},
        {"EscNotEndingTheStyle", "\x1bP1$r2 q\x1bx" + std::string(attributes), std::nullopt, "\x1bP1$r2 q\x1bx",
         true},
        {"OverlongStyleAnswer", "\x1bP1$r" + std::string(20, '2') + " q\x1b\\" + std::string(attributes),
         std::nullopt, "\x1bP1$r" + std::string(20, '2') + " q\x1b\\", true},
        {"AttributesWithoutTheirMark", std::string(styleAnswer2) + "\x1b[62c", 2, "\x1b[62c", false},
        {"AttributesWithALetter", std::string(styleAnswer2) + "\x1b[?6x2c", 2, "\x1b[?6x2c", false},
        {"OverlongAttributes", "\x1b[?" + std::string(70, '1') + "c", std::nullopt,
         "\x1b[?" + std::string(70, '1') + "c", false},
        // The wait ended inside an answer: what came of it was keys.
        {"CutShortStyle", "x\x1bP1$r2 ", std::nullopt, "x\x1bP1$r2 ", false},
        {"CutShortAttributes", std::string(styleAnswer2) + "\x1b[?62;", 2, "\x1b[?62;", false},
        {"LoneEsc", "\x1b", std::nullopt, "\x1b", false},
    };
    cases.insert(cases.end(), more.begin(), more.end());
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Answers, ShapeAnswerReaderTest, ::testing::ValuesIn(readerCases()),
                         [](const ::testing::TestParamInfo<ReaderCase>& info) {
                             std::string name = info.param.name;
                             if (name == "Style") name += std::to_string(*info.param.style);
                             return name;
                         });

// ---- the question and its wait, on a pseudo-terminal ----

class RecordingSink final : public ByteSink {
public:
    void write(std::string_view bytes) override { written += bytes; }
    std::string written;
};

class ShapeQuestion : public ::testing::Test {
protected:
    void SetUp() override
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave, 0);
    }
    void TearDown() override
    {
        restoreTerminalMode();
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
    }
    [[nodiscard]] bool type(std::string_view bytes)
    {
        return ::write(master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // What was typed has reached the program's side of the terminal.
    [[nodiscard]] bool arrived()
    {
        pollfd p{slave, POLLIN, 0};
        if (::poll(&p, 1, 10000) != 1) return false;
        ::usleep(10000);  // the rest of the same write with it
        return true;
    }

    int master = -1;
    int slave = -1;
    RecordingSink display;
};

TEST_F(ShapeQuestion, AsksForTheStyleThenTheAttributesAndTakesTheAnswers)
{
    ASSERT_TRUE(enterRawMode(slave));
    ASSERT_TRUE(type("ab" + std::string(styleAnswer2) + "c" + std::string(attributes) + "d"));
    // Time enough for answers that are there already.
    const ShapeAnswer answer = askCursorStyle(slave, display, 10000);
    EXPECT_EQ(display.written, "\x1bP$q q\x1b\\\x1b[c");
    EXPECT_EQ(answer.cursorStyle, 2);
    EXPECT_FALSE(answer.terminalGone);
    // The read that brought the end of the answers brought "d" too.
    EXPECT_EQ(answer.typedAhead, "abcd");
}

TEST_F(ShapeQuestion, NoAnswerInTimeIsNoStyleAndKeepsTheKeys)
{
    ASSERT_TRUE(enterRawMode(slave));
    ASSERT_TRUE(type("x\x1b[D" + std::string(styleAnswer2) + "\x1b[?6"));
    ASSERT_TRUE(arrived());
    const ShapeAnswer answer = askCursorStyle(slave, display, 0);
    EXPECT_EQ(answer.cursorStyle, 2);  // that answer had come
    EXPECT_EQ(answer.typedAhead, "x\x1b[D\x1b[?6");
    EXPECT_FALSE(answer.terminalGone);
}

// Once the time is up, what has come is read once more and the wait ends,
// however many keys are still coming (a paste): the keyboard reads the rest.
TEST_F(ShapeQuestion, TheWaitEndsAtItsBoundWhileKeysKeepComing)
{
    ASSERT_TRUE(enterRawMode(slave));
    const std::string paste(3000, 'p');
    ASSERT_TRUE(type(paste));
    ASSERT_TRUE(arrived());
    const ShapeAnswer answer = askCursorStyle(slave, display, 0);
    EXPECT_FALSE(answer.typedAhead.empty());
    EXPECT_LT(answer.typedAhead.size(), paste.size()) << "read on past the bound";
    TerminalKeyboard keyboard(slave, true);
    keyboard.takeTypedAhead(answer.typedAhead, answer.terminalGone);
    for (std::size_t n = 0; n < paste.size(); ++n) ASSERT_EQ(keyboard.readKey(), 'p') << n;
    EXPECT_FALSE(keyboard.keyWaiting());
}

TEST_F(ShapeQuestion, AHangUpEndsTheWait)
{
    ASSERT_TRUE(enterRawMode(slave));
    ASSERT_TRUE(type("k"));
    ASSERT_TRUE(arrived());
    ::close(master);
    master = -1;
    const ShapeAnswer answer = askCursorStyle(slave, display, 10000);
    EXPECT_TRUE(answer.terminalGone);
    EXPECT_EQ(answer.readError, 0) << "a hang-up is said to nobody";
    EXPECT_FALSE(answer.cursorStyle);
}

// A keyboard that cannot be read for another reason than a hang-up (here a
// closed descriptor) ends the wait, and why is kept to be said.
TEST_F(ShapeQuestion, AFailedReadEndsTheWaitAndIsKept)
{
    const int closed = ::dup(slave);
    ASSERT_GE(closed, 0);
    ::close(closed);
    const ShapeAnswer answer = askCursorStyle(closed, display, 10000);
    EXPECT_TRUE(answer.terminalGone);
    EXPECT_EQ(answer.readError, EBADF);
    TerminalKeyboard keyboard(slave, true);
    keyboard.takeTypedAhead("", answer.terminalGone, answer.readError);
    EXPECT_EQ(keyboard.readKey(), keyTerminalGone);
    EXPECT_EQ(keyboard.readError(), EBADF);
}

// Keys typed before raw mode went through the terminal's line editing, which
// made their Enter a line feed; read during the wait, they still reach line
// entry as typed, Enter as Enter.
TEST_F(ShapeQuestion, KeysTypedBeforeRawModeReachTheKeyboardAsTyped)
{
    termios settings{};
    ASSERT_EQ(::tcgetattr(slave, &settings), 0);
    settings.c_iflag |= ICRNL;
    settings.c_lflag |= ICANON;
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &settings), 0);
    ASSERT_TRUE(type("ab\r"));
    ASSERT_TRUE(arrived());
    const RawModeEntered raw = enterRawMode(slave);
    ASSERT_TRUE(raw);
    ASSERT_TRUE(type(std::string(styleAnswer2) + "\n" + std::string(attributes)));
    const ShapeAnswer answer = askCursorStyle(slave, display, 10000);
    EXPECT_EQ(answer.cursorStyle, 2);
    TerminalKeyboard keyboard(slave, true, raw.typedBefore);
    keyboard.takeTypedAhead(answer.typedAhead, answer.terminalGone);
    ASSERT_TRUE(type("z"));
    EXPECT_EQ(keyboard.readKey(), 'a');
    EXPECT_EQ(keyboard.readKey(), 'b');
    EXPECT_EQ(keyboard.readKey(), 13);  // the line feed the terminal made of Enter
    EXPECT_EQ(keyboard.readKey(), 10);  // Ctrl+J typed in raw mode stays itself
    EXPECT_EQ(keyboard.readKey(), 'z');
}

TEST_F(ShapeQuestion, TheTerminalGoneDuringTheWaitIsGoneForTheKeyboard)
{
    ASSERT_TRUE(enterRawMode(slave));
    TerminalKeyboard keyboard(slave, true);
    keyboard.takeTypedAhead("q", true);
    EXPECT_TRUE(keyboard.keyWaiting());
    EXPECT_EQ(keyboard.readKey(), 'q');
    ASSERT_TRUE(keyboard.keyWaiting()) << "the terminal's end is not waiting to be read";
    EXPECT_EQ(keyboard.readKey(), keyTerminalGone);
}

// Only a terminal on both handles that shows the screen and takes CSI n SP q
// is asked.
TEST(MayAskCursorStyle, OnlyAScreenTerminalOnBothHandlesThatTakesSpaceQ)
{
    TerminalInfo both;
    both.stdinIsTerminal = both.stdoutIsTerminal = both.canPositionCursor = true;
    EXPECT_TRUE(mayAskCursorStyle(both));
    for (bool TerminalInfo::*flag :
         {&TerminalInfo::stdinIsTerminal, &TerminalInfo::stdoutIsTerminal, &TerminalInfo::canPositionCursor}) {
        TerminalInfo without = both;
        without.*flag = false;
        EXPECT_FALSE(mayAskCursorStyle(without));
    }
    TerminalInfo console = both;
    console.linuxConsole = true;
    EXPECT_FALSE(mayAskCursorStyle(console));
}

}  // namespace
}  // namespace kelvaro
