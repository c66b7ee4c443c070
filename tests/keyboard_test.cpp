// The keyboard through a real pseudo-terminal: raw mode set and put back
// exactly, keys typed ahead kept, the lone Esc, sequences split across reads,
// the hang-up; and redirected standard input read in blocks and given back.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "host/posix/terminal_keyboard.h"
#include "host/posix/stream_input.h"
#include "host/posix/raw_mode.h"
#include "host/posix/signals.h"
#include "terminal/terminal.h"
#include "host/posix/terminal_probe.h"

namespace kelvaro {
namespace {

bool sameSettings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

class PseudoTerminal : public ::testing::Test {
protected:
    void SetUp() override
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave, 0);
        // Settings no default has, so that "put back exactly" is a real check.
        termios settings{};
        ASSERT_EQ(::tcgetattr(slave, &settings), 0);
        settings.c_iflag |= IXANY | ICRNL | IXON;
        settings.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
        settings.c_lflag &= ~tcflag_t(ECHOCTL);
        settings.c_cc[VINTR] = 0x07;
        settings.c_cc[VMIN] = 3;
        settings.c_cc[VTIME] = 9;
        ASSERT_EQ(::tcsetattr(slave, TCSANOW, &settings), 0);
        ASSERT_EQ(::tcgetattr(slave, &found), 0);
    }
    void TearDown() override
    {
        restoreTerminalMode();
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
    }
    // The helpers return their outcome, for the test to stop on at once
    // (ASSERT_TRUE): a failed ASSERT inside a helper would end only the
    // helper, and a test waiting for keys would go on waiting.
    [[nodiscard]] ::testing::AssertionResult type(std::string_view bytes)
    {
        const ssize_t written = ::write(master, bytes.data(), bytes.size());
        if (written == ssize_t(bytes.size())) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "typing " << bytes.size() << " bytes wrote " << written;
    }
    // The terminal has passed typed bytes on to the program's side.
    [[nodiscard]] ::testing::AssertionResult waitUntilReadable()
    {
        pollfd p{slave, POLLIN, 0};
        const int ready = ::poll(&p, 1, 10000);
        if (ready == 1) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "nothing to read within 10 s (poll gave " << ready << ")";
    }
    std::string readSlave()
    {
        char bytes[256];
        ssize_t count = ::read(slave, bytes, sizeof bytes);
        return count > 0 ? std::string(bytes, std::size_t(count)) : std::string();
    }
    void hangUp()
    {
        ::close(master);
        master = -1;
    }

    int master = -1;
    int slave = -1;
    termios found{};
};

TEST_F(PseudoTerminal, RawModeChangesOnlyItsFlagsAndRestoresExactly)
{
    ASSERT_TRUE(enterRawMode(slave));
    termios raw{};
    ASSERT_EQ(::tcgetattr(slave, &raw), 0);
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (IXON | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(raw.c_cc[VMIN], 0);
    EXPECT_EQ(raw.c_cc[VTIME], 0);
    EXPECT_EQ(raw.c_oflag, found.c_oflag) << "output processing stays as found";
    EXPECT_EQ(raw.c_cflag, found.c_cflag);
    EXPECT_EQ(raw.c_iflag & IXANY, found.c_iflag & IXANY);
    EXPECT_EQ(raw.c_cc[VINTR], found.c_cc[VINTR]);

    // Entering again keeps the settings first found, not the raw ones.
    ASSERT_TRUE(enterRawMode(slave));
    restoreTerminalMode();
    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_TRUE(sameSettings(after, found));
    restoreTerminalMode();
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_TRUE(sameSettings(after, found)) << "restoring twice";

    // Resumed after a stop: raw again, and restored exactly again.
    ASSERT_TRUE(enterRawMode(slave));
    ::tcsetattr(slave, TCSANOW, &found);  // as the shell does for a stopped job
    retakeRawMode();
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_TRUE(sameSettings(after, raw));
    restoreTerminalMode();
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_TRUE(sameSettings(after, found));
}

TEST_F(PseudoTerminal, EveryControlKeyArrivesUnchanged)
{
    // Ctrl+C, Ctrl+Z, Ctrl+\ (signals), Ctrl+S, Ctrl+Q (flow control),
    // Ctrl+V, Ctrl+O (literal next, discard), CR (would become LF), Ctrl+G
    // (the interrupt character set above).
    const std::string keys = "\x03\x1a\x1c\x13\x11\x16\x0f\r\n\x07\x7f\x1b[A";
    ASSERT_TRUE(enterRawMode(slave));
    ASSERT_TRUE(type(keys));
    std::string arrived;
    while (arrived.size() < keys.size()) {
        ASSERT_TRUE(waitUntilReadable()) << arrived.size() << " of " << keys.size() << " bytes arrived";
        arrived += readSlave();
    }
    EXPECT_EQ(arrived, keys);
}

TEST_F(PseudoTerminal, KeysTypedBeforeRawModeAreKept)
{
    // A complete line waiting in canonical mode: the terminal made its Enter
    // a line feed, which is the Enter again once the program reads it.
    ASSERT_TRUE(type("ab\x1b[D\r"));
    ASSERT_TRUE(waitUntilReadable());
    const RawModeEntered raw = enterRawMode(slave);
    ASSERT_TRUE(raw);
    TerminalKeyboard keyboard(slave, true, raw.typedBefore);
    ASSERT_TRUE(keyboard.keyWaiting()) << "the line typed ahead is gone";
    EXPECT_EQ(keyboard.readKey(), 'a');
    EXPECT_EQ(keyboard.readKey(), 'b');
    EXPECT_EQ(keyboard.readKey(), keyLeft);
    EXPECT_EQ(keyboard.readKey(), 13);
}

TEST_F(PseudoTerminal, LoneEscIsTheEscKeyAfterTheWait)
{
    ASSERT_TRUE(enterRawMode(slave));
    TerminalKeyboard keyboard(slave, true);
    ASSERT_TRUE(type("\x1b"));
    EXPECT_EQ(keyboard.readKey(), 27);
    ASSERT_TRUE(type("[A"));
    EXPECT_EQ(keyboard.readKey(), '[');
    EXPECT_EQ(keyboard.readKey(), 'A');
}

TEST_F(PseudoTerminal, SequenceSplitAcrossReadsIsOneKey)
{
    ASSERT_TRUE(enterRawMode(slave));
    TerminalKeyboard keyboard(slave, true);
    ASSERT_TRUE(type("\x1b[1;"));
    ASSERT_TRUE(waitUntilReadable());
    EXPECT_TRUE(keyboard.keyWaiting()) << "the start of a key is on its way";
    pollfd p{slave, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0) << "the keyboard has read the first part";
    ASSERT_TRUE(type("5D\xc3"));
    ASSERT_TRUE(waitUntilReadable());
    EXPECT_EQ(keyboard.readKey(), keyCtrlLeft);
    ASSERT_TRUE(type("\xa9"));
    ASSERT_TRUE(waitUntilReadable());
    EXPECT_EQ(keyboard.readKey(), 130);
}

TEST_F(PseudoTerminal, KeyWaitingAndDiscardingTypeAhead)
{
    ASSERT_TRUE(enterRawMode(slave));
    TerminalKeyboard keyboard(slave, true);
    EXPECT_FALSE(keyboard.keyWaiting());
    ASSERT_TRUE(type("ab"));
    ASSERT_TRUE(waitUntilReadable());
    EXPECT_TRUE(keyboard.keyWaiting());
    EXPECT_EQ(keyboard.readKey(), 'a');
    EXPECT_TRUE(keyboard.keyWaiting());
    ASSERT_TRUE(type("cd"));
    ASSERT_TRUE(waitUntilReadable());
    keyboard.discardTypeAhead();  // "b" decoded, "cd" still with the terminal
    EXPECT_FALSE(keyboard.keyWaiting());
    ASSERT_TRUE(type("x"));
    EXPECT_EQ(keyboard.readKey(), 'x');
}

// A key typed alone is read with all the terminal had; line entry then asks
// twice whether another key waits (to batch it, and to show the cursor) and
// is told no without another poll. A key typed since is read at once by the
// next readKey, after which the terminal is asked again.
TEST_F(PseudoTerminal, AfterAReadThatTookAllKeyWaitingAsksTheTerminalNoMore)
{
    ASSERT_TRUE(enterRawMode(slave));
    TerminalKeyboard keyboard(slave, true);
    ASSERT_TRUE(type("a"));
    EXPECT_EQ(keyboard.readKey(), 'a');
    ASSERT_TRUE(type("bc"));
    ASSERT_TRUE(waitUntilReadable());
    EXPECT_FALSE(keyboard.keyWaiting()) << "the terminal was asked again";
    EXPECT_FALSE(keyboard.keyWaiting());
    EXPECT_EQ(keyboard.readKey(), 'b');
    EXPECT_TRUE(keyboard.keyWaiting());
    EXPECT_EQ(keyboard.readKey(), 'c');
    ASSERT_TRUE(type("d"));
    ASSERT_TRUE(waitUntilReadable());
    EXPECT_TRUE(keyboard.keyWaiting()) << "a readKey since: the terminal is asked";
    EXPECT_EQ(keyboard.readKey(), 'd');
}

// An Esc read before the hang-up, still waiting for what may follow it:
// it counts as the key it stands for, before the end.
TEST_F(PseudoTerminal, AnEscReadBeforeTheHangUpIsStillTheEscKey)
{
    ASSERT_TRUE(enterRawMode(slave));
    TerminalKeyboard keyboard(slave, true);
    ASSERT_TRUE(type("\x1b"));
    ASSERT_TRUE(waitUntilReadable());
    ASSERT_TRUE(keyboard.keyWaiting());  // read into the decoder
    hangUp();
    EXPECT_EQ(keyboard.readKey(), 27);
    EXPECT_EQ(keyboard.readKey(), keyTerminalGone);
}

TEST_F(PseudoTerminal, HangUpIsTerminalGoneForever)
{
    ASSERT_TRUE(enterRawMode(slave));
    TerminalKeyboard keyboard(slave, true);
    ASSERT_TRUE(type("q"));
    EXPECT_EQ(keyboard.readKey(), 'q');
    hangUp();
    EXPECT_EQ(keyboard.readKey(), keyTerminalGone);
    EXPECT_EQ(keyboard.readError(), 0) << "a hang-up is said to nobody";
    // From now on the descriptor is not touched again: put a pipe holding a
    // key in its place, and no call may read it or wait on it.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ASSERT_EQ(::write(pipeEnds[1], "z", 1), 1);
    ASSERT_GE(::dup2(pipeEnds[0], slave), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(keyboard.keyWaiting());
        EXPECT_EQ(keyboard.readKey(), keyTerminalGone);
    }
    keyboard.discardTypeAhead();
    EXPECT_EQ(keyboard.readKey(), keyTerminalGone);
    char byte = 0;
    EXPECT_EQ(::read(pipeEnds[0], &byte, 1), 1) << "the key in the pipe was never read";
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

// A string the terminal never ends (a title cut off) ends when the wait
// runs out; the keyboard waits only that long, and the key typed after it is
// read. The wake hook runs just before the keyboard waits with no limit: the
// typist types only then. The same for Esc P with nothing after it, Alt+P.
TEST_F(PseudoTerminal, ACutOffStringEndsAtTheWaitAndTheNextKeyIsRead)
{
    ASSERT_TRUE(enterRawMode(slave));
    TerminalKeyboard keyboard(slave, true);
    int typist = master;
    // A key swallowed would leave readKey waiting for ever: after 10 s,
    // Ctrl+C and a cursor key end any wait, and the test fails on them.
    struct Watchdog {
        std::atomic<bool> finished{false};
        std::thread thread;
        ~Watchdog()
        {
            finished = true;
            thread.join();
        }
    } watchdog;
    watchdog.thread = std::thread([&finished = watchdog.finished, typist] {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!finished && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!finished && ::write(typist, "\x03\x1b[D", 5) < 0) {}
    });
    std::string typedLater;  // typed by the hook once, at its next call
    keyboard.setWakeHook([&] {
        if (typedLater.empty()) return;
        ASSERT_EQ(::write(typist, typedLater.data(), typedLater.size()), ssize_t(typedLater.size()));
        typedLater.clear();
    });
    ASSERT_TRUE(type("a\x1b]0;cut off"));
    ASSERT_TRUE(waitUntilReadable());
    ASSERT_EQ(keyboard.readKey(), 'a');
    ASSERT_EQ(keyboard.readKey(), keyIgnored);
    typedLater = "b";
    ASSERT_EQ(keyboard.readKey(), 'b') << "the key after the cut-off string";
    ASSERT_TRUE(type("\x1bP"));
    ASSERT_EQ(keyboard.readKey(), keyAltRefused);
    typedLater = "1";
    ASSERT_EQ(keyboard.readKey(), '1');
}

// On st (TERM st-256color) the keyboard reads st's Delete, which is F1's
// sequence elsewhere, as the keyboard that probeTerminal's dialect makes.
TEST_F(PseudoTerminal, TheDialectReachesTheDecoder)
{
    ASSERT_TRUE(enterRawMode(slave));
    TerminalKeyboard st(slave, true, {}, KeyDialect::st);
    ASSERT_TRUE(type("\x1b[P\x1b[4h"));
    EXPECT_EQ(st.readKey(), keyDelete);
    EXPECT_EQ(st.readKey(), keyInsert);
    TerminalKeyboard hp(slave, true, {}, KeyDialect::xtermHp);
    ASSERT_TRUE(type("\x1b"
                     "C"));
    EXPECT_EQ(hp.readKey(), keyRight);
}

// A descriptor that poll finds readable and that cannot be read (here a
// directory, EISDIR): the keyboard is gone, and it keeps why, to be said.
TEST(KeyboardReadError, AReadThatFailsIsKept)
{
    const int directory = ::open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    TerminalKeyboard keyboard(directory, true);
    EXPECT_EQ(keyboard.readKey(), keyTerminalGone);
    EXPECT_EQ(keyboard.readError(), EISDIR);
    ::close(directory);
}

std::atomic<int> wakeCount{0};
std::atomic<bool> signalled{false};
void noteSignal(int) { signalled = true; }

TEST_F(PseudoTerminal, InterruptedWaitCallsTheWakeHook)
{
    struct sigaction action {};
    action.sa_handler = noteSignal;  // no SA_RESTART: the wait is interrupted
    ASSERT_EQ(::sigaction(SIGUSR1, &action, nullptr), 0);
    ASSERT_TRUE(enterRawMode(slave));
    TerminalKeyboard keyboard(slave, true);
    wakeCount = 0;
    keyboard.setWakeHook([] { ++wakeCount; });
    pthread_t reader = ::pthread_self();
    int typist = master;
    std::thread signaller([reader, typist] {
        // The hook runs once before the wait; until it has run again, the
        // reader is (or will be) waiting.
        for (int tries = 0; wakeCount < 2 && tries < 5000; ++tries) {
            ::pthread_kill(reader, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_EQ(::write(typist, "k", 1), 1);
    });
    Key key = keyboard.readKey();
    signaller.join();
    EXPECT_EQ(key, 'k');
    EXPECT_GE(wakeCount.load(), 2);
    EXPECT_TRUE(signalled.load());
    // The handler stays: a signal still on its way must not end the tests.
}

TEST_F(PseudoTerminal, TerminalSizeIsReadFromTheTerminal)
{
    winsize size{};
    size.ws_col = 132;
    size.ws_row = 43;
    ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &size), 0);
    int columns = 0, rows = 0;
    ASSERT_TRUE(readTerminalSize(slave, columns, rows));
    EXPECT_EQ(columns, 132);
    EXPECT_EQ(rows, 43);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    columns = rows = 7;
    EXPECT_FALSE(readTerminalSize(ends[0], columns, rows));
    EXPECT_EQ(columns, 7) << "unchanged when there is no size";
    ::close(ends[0]);
    ::close(ends[1]);
}

// Sets the environment for one probe and puts it back afterwards.
class Environment {
public:
    void set(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        saved_.push_back({name, old != nullptr, old ? old : ""});
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~Environment()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->wasSet)
                ::setenv(it->name, it->value.c_str(), 1);
            else
                ::unsetenv(it->name);
        }
    }

private:
    struct Saved {
        const char* name;
        bool wasSet;
        std::string value;
    };
    std::vector<Saved> saved_;
};

TEST(TerminalProbe, LocaleAndTermDecideUtf8AndCursorPositioning)
{
    struct Case {
        const char* lcAll;
        const char* lcCtype;
        const char* lang;
        bool utf8;
    };
    const Case cases[] = {
        {nullptr, nullptr, "en_US.UTF-8", true},
        {nullptr, nullptr, "de_DE.utf8", true},
        {nullptr, nullptr, "C.Utf-8", true},
        {nullptr, nullptr, "de_DE.ISO-8859-1", false},
        {nullptr, nullptr, nullptr, false},
        {nullptr, "en_GB.UTF-8", "C", true},
        {"C", "en_GB.UTF-8", "en_GB.UTF-8", false},  // the first one set decides
        {"", "", "fr_FR.UTF8", true},                // set but empty counts as not set
        {"POSIX", nullptr, "en_US.UTF-8", false},
    };
    for (const Case& c : cases) {
        Environment environment;
        environment.set("LC_ALL", c.lcAll);
        environment.set("LC_CTYPE", c.lcCtype);
        environment.set("LANG", c.lang);
        SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + "/" + (c.lcCtype ? c.lcCtype : "-") + "/" +
                     (c.lang ? c.lang : "-"));
        EXPECT_EQ(probeTerminal().utf8, c.utf8);
    }
    const std::pair<const char*, bool> terms[] = {
        {"xterm-256color", true}, {"linux", true}, {"dumb", false}, {"", false}, {nullptr, false}};
    for (auto [term, positions] : terms) {
        Environment environment;
        environment.set("TERM", term);
        EXPECT_EQ(probeTerminal().canPositionCursor, positions) << (term ? term : "unset");
    }
}

// TERM names whose keys the terminal sends where terminals disagree: st's
// entries and the names Debian gives them, xterm's HP function keys.
TEST(TerminalProbe, TermNamesTheKeyDialect)
{
    const std::pair<const char*, KeyDialect> terms[] = {
        {"st", KeyDialect::st},
        {"st-256color", KeyDialect::st},
        {"st-meta-256color", KeyDialect::st},
        {"stterm", KeyDialect::st},
        {"stterm-256color", KeyDialect::st},
        {"st52", KeyDialect::common},  // the Atari ST's VT52
        {"stv52", KeyDialect::common},
        {"sterm", KeyDialect::common},
        {"xterm-hp", KeyDialect::xtermHp},
        {"xterm-hpterm", KeyDialect::common},
        {"xterm-256color", KeyDialect::common},
        {"xterm-sun", KeyDialect::common},
        {"rxvt-unicode-256color", KeyDialect::common},
        {"linux", KeyDialect::common},
        {"konsole", KeyDialect::common},
        {"", KeyDialect::common},
        {nullptr, KeyDialect::common},
    };
    for (auto [term, dialect] : terms) {
        Environment environment;
        environment.set("TERM", term);
        EXPECT_EQ(probeTerminal().keyDialect, dialect) << (term ? term : "unset");
    }
}

TEST_F(PseudoTerminal, WakeHookRunsBeforeAWaitWithNoLimit)
{
    // A resize that came while the screen was drawn is seen before waiting.
    ASSERT_TRUE(enterRawMode(slave));
    TerminalKeyboard keyboard(slave, true);
    std::atomic<int> calls{0};
    keyboard.setWakeHook([&calls] { ++calls; });
    ASSERT_TRUE(type("a"));
    ASSERT_TRUE(waitUntilReadable());
    EXPECT_EQ(keyboard.readKey(), 'a');
    EXPECT_EQ(calls.load(), 1);
    int typist = master;
    std::thread later([&calls, typist] {
        // A hook that never runs again ends the wait with the key, after 5 s.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (calls < 2 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(::write(typist, "b", 1), 1);
    });
    EXPECT_EQ(keyboard.readKey(), 'b');
    later.join();
    EXPECT_EQ(calls.load(), 2);
}

TEST_F(PseudoTerminal, ARepaintAskedForJustBeforeTheWaitEndsTheWait)
{
    // The resize comes after the last look for a request and before the
    // wait begins: the wait must still end for it, not sleep until a key.
    installSignalHandlers(SignalSetup{});
    ASSERT_TRUE(enterRawMode(slave));
    TerminalKeyboard keyboard(slave, true);
    std::atomic<int> calls{0}, repaints{0};
    keyboard.setWakeHook(
        [&] {
            if (takeRepaintRequest()) ++repaints;
            if (++calls == 1) ::raise(SIGWINCH);
        },
        repaintWakeFd());
    int typist = master;
    std::thread later([&repaints, typist] {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (repaints == 0 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(::write(typist, "b", 1), 1);
    });
    EXPECT_EQ(keyboard.readKey(), 'b');
    later.join();
    EXPECT_EQ(repaints.load(), 1) << "the wait slept through the resize";
}

// A regular file standing in for redirected standard input.
class RedirectedFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/kelvaro-stream-XXXXXX";
        fd = ::mkstemp(name);
        ASSERT_GE(fd, 0);
        ::unlink(name);
    }
    void TearDown() override { ::close(fd); }
    void contents(std::string_view bytes)
    {
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    }
    off_t offset() const { return ::lseek(fd, 0, SEEK_CUR); }

    int fd = -1;
};

TEST_F(RedirectedFile, EachByteIsTheKeyOfItsCode)
{
    contents(std::string("\r\n\x08\t\x1b\x03\x7f\x1b[A\xff\0", 12));
    StreamInput input(fd, 5);  // small blocks: keys run on across refills
    std::vector<int> keys;
    while (input.keyWaiting()) {
        Key key = input.readKey();
        if (key == keyEndOfInput) break;
        keys.push_back(key);
    }
    // The CR LF is one Enter; the end after the NUL is the Enter of its line.
    EXPECT_EQ(keys, (std::vector<int>{13, 8, 9, 27, 3, 127, 27, '[', 'A', 255, 0, 13}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(input.readKey(), keyEndOfInput);
    EXPECT_TRUE(input.keyWaiting()) << "the end can be read at once";
}

TEST_F(RedirectedFile, ReadsInBlocksAndGivesBackWhatWasNotUsed)
{
    std::string answers = "12.5\r" + std::string(100000, 'x');
    contents(answers);
    StreamInput input(fd);
    std::string first;
    for (Key key = input.readKey(); key != 13; key = input.readKey()) first += char(key);
    EXPECT_EQ(first, "12.5");
    EXPECT_EQ(offset(), off_t(StreamInput::kBlockSize)) << "one read for a whole block";
    input.giveBackUnread();
    EXPECT_EQ(offset(), 5) << "the next command starts after the answer";
    input.giveBackUnread();
    EXPECT_EQ(offset(), 5) << "giving back twice";
    char next = 0;
    ASSERT_EQ(::read(fd, &next, 1), 1);
    EXPECT_EQ(next, 'x');
}

TEST_F(RedirectedFile, NothingToGiveBackAtTheEnd)
{
    contents("y\r");
    StreamInput input(fd);
    EXPECT_EQ(input.readKey(), 'y');
    EXPECT_EQ(input.readKey(), 13);
    EXPECT_EQ(input.readKey(), keyEndOfInput);
    input.giveBackUnread();
    EXPECT_EQ(offset(), 2);
}

TEST(StreamInputPipe, EndOfAPipeAndNothingGivenBack)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    StreamInput input(ends[0]);
    EXPECT_FALSE(input.keyWaiting());
    ASSERT_EQ(::write(ends[1], "ab", 2), 2);
    EXPECT_TRUE(input.keyWaiting());
    EXPECT_EQ(input.readKey(), 'a');
    input.giveBackUnread();  // a pipe cannot take bytes back; they stay ours
    EXPECT_EQ(input.readKey(), 'b');
    ::close(ends[1]);
    EXPECT_EQ(input.readKey(), 13) << "the end inside an answer ends it";
    EXPECT_EQ(input.readKey(), keyEndOfInput);
    EXPECT_EQ(input.readKey(), keyEndOfInput);
    ::close(ends[0]);
}

}  // namespace
}  // namespace kelvaro
