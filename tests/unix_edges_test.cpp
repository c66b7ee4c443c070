// The program among other Unix programs: the exit status of each end, output
// that cannot be written, readers that go away or pause, descriptors that
// are closed, a terminal that hangs up. Everything here runs the real
// program with its descriptors set up from the outside, as a shell would.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "support/pty_session.h"
#include "support/vterm_screen.h"

namespace kelvaro::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* onePass = "ACME\r80\r100\r20\rn\r";

// Passes enough for several blocks of stream output.
std::string manyPasses(int count)
{
    std::string answers;
    for (int i = 0; i < count; ++i) {
        answers += "STOCK" + std::to_string(i) + "\r80\r100\r20\r";
        answers += i + 1 < count ? "y\r" : "n\r";
    }
    return answers;
}

void pauseFor(std::chrono::milliseconds length)
{
    timespec left{static_cast<time_t>(length.count() / 1000), static_cast<long>(length.count() % 1000) * 1'000'000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {}
}

std::string answersFile(const std::string& answers)
{
    std::string path = ::testing::TempDir() + "kelvaro-answers-XXXXXX";
    const int fd = ::mkstemp(path.data());
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
    ::close(fd);
    return path;
}

constexpr std::chrono::seconds generousTimeout{20};

// Everything until the end of the data, or what came until the timeout.
std::string readAll(int fd, std::chrono::milliseconds timeout = generousTimeout)
{
    std::string all;
    char block[65536];
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0) return all;
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got > 0)
            all.append(block, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            return all;
    }
}

// The program in a process group of its own, with no controlling terminal,
// its descriptors and signal dispositions set up by `arrange` in the child
// just before exec. Killed with its group if still running at the end.
class Child {
public:
    explicit Child(const std::function<void()>& arrange)
    {
        std::vector<char*> environment;
        for (const char* entry : {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin"})
            environment.push_back(const_cast<char*>(entry));
        environment.push_back(nullptr);
        char* argv[] = {const_cast<char*>(KELVARO_BINARY), nullptr};
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            for (int s : {SIGPIPE, SIGHUP, SIGINT, SIGTERM, SIGWINCH}) ::signal(s, SIG_DFL);
            arrange();
            for (int fd = 3; fd < 1024; ++fd) ::close(fd);
            ::execve(argv[0], argv, environment.data());
            _exit(127);
        }
    }
    ~Child()
    {
        if (pid_ > 0 && !ended_) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }

    // How the program ended; stillRunning when it had not at the timeout,
    // and then it is killed.
    ExitStatus wait(std::chrono::milliseconds timeout = generousTimeout)
    {
        ExitStatus status;
        const auto deadline = Clock::now() + timeout;
        int raw = 0;
        while (::waitpid(pid_, &raw, WNOHANG) != pid_) {
            if (Clock::now() >= deadline) {
                ::kill(-pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                ended_ = true;
                return status;
            }
            pauseFor(std::chrono::milliseconds(5));
        }
        ended_ = true;
        return ExitStatus::fromWaitStatus(raw);
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
};

// ---- each end and its status, as a shell starts the program ----

struct End {
    std::string name;
    std::string command;  // for sh -c, "$0" being the program
    std::string answers;
    int status;
    std::string standardError;  // exactly
    std::string outputEnd;      // how standard output ends
};

// The program under strace with the first of its writes failing with EIO
// (the loader and the C library write nothing before it), its output a
// regular file.
std::string firstWriteFailsIntoAFile()
{
    return "f=$(mktemp) || exit 99; " + std::string(KELVARO_STRACE) +
           " -o /dev/null -e inject=write:error=EIO:when=1 \"$0\" >\"$f\"; s=$?; rm -f \"$f\"; exit $s";
}

std::vector<End> ends()
{
    const std::string badDescriptor = "kelvaro: write error: Bad file descriptor\n";
    const std::string fullDevice = "kelvaro: write error: No space left on device\n";
    return {
        {"NormalEnd", "exec \"$0\"", onePass, 0, "", "(Y/N) ?\r\n? n\r\n"},
        {"ErrorReport", "exec \"$0\"", "ACME\r80\r0\r20\r", 1, "",
         "\r\nDivision by zero in module KELVARO  at address 0C2F:00E9\r\n"},
        // The report follows the prompt of the answer that was never given.
        {"EndOfInput", "exec \"$0\"", "ACME\r80\r", 1, "",
         "? \r\nInput past end of file in module KELVARO  at address 0C2F:00A5\r\n"},
        // The last line ends in CR LF like every other.
        {"BreakInRedirectedInput", "exec \"$0\"", "ACME\r8\x03", 130, "", "\r\n? 8*Break*\r\n"},
        // Several blocks fail, one after the other: said once.
        {"FullDevice", "exec \"$0\" >/dev/full", manyPasses(300), 1, fullDevice, ""},
        // The write error decides the status, not the break.
        {"BreakIntoAFullDevice", "exec \"$0\" >/dev/full", "ACME\r8\x03", 1, fullDevice, ""},
        // EIO on a file is a write error like any other; only the terminal
        // itself can be gone.
        {"InjectedIoErrorOnAnOutputFile", firstWriteFailsIntoAFile(), onePass, 1,
         "kelvaro: write error: Input/output error\n", ""},
        {"ClosedOutput", "exec \"$0\" >&-", onePass, 1, badDescriptor, ""},
        {"ClosedInput", "exec \"$0\" <&-", "", 1, "kelvaro: read error: Bad file descriptor\n",
         "\r\n? \r\nInput past end of file in module KELVARO  at address 0C2F:0067\r\n"},
        {"ClosedInputAndOutput", "exec \"$0\" <&- >&-", "", 1,
         "kelvaro: read error: Bad file descriptor\n" + badDescriptor, ""},
        // A read that fails ends the input as its end does, and is said.
        {"InputADirectory", "exec \"$0\" </", "", 1, "kelvaro: read error: Is a directory\n",
         "\r\n? \r\nInput past end of file in module KELVARO  at address 0C2F:0067\r\n"},
    };
}

void PrintTo(const End& end, std::ostream* out) { *out << end.name; }

class EndTest : public ::testing::TestWithParam<End> {};

TEST_P(EndTest, StatusMessageAndOutput)
{
    const End& end = GetParam();
    RedirectOptions options = redirectedOptions();
    options.program = "/bin/sh";
    options.arguments = {"-c", end.command, KELVARO_BINARY};
    options.input = end.answers;
    const RedirectedRun run = runRedirected(options);
    ASSERT_FALSE(run.timedOut) << "still running at the timeout";
    EXPECT_TRUE(run.status.exitedWith(end.status)) << run.status.describe();
    EXPECT_EQ(run.standardError, end.standardError);
    if (!end.outputEnd.empty()) {
        EXPECT_TRUE(run.standardOutput.ends_with(end.outputEnd)) << run.standardOutput;
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, EndTest, ::testing::ValuesIn(ends()),
                         [](const ::testing::TestParamInfo<End>& info) { return info.param.name; });

struct WriteError {
    const char* name;
    bool injected;       // the first write fails with EIO under strace
    const char* output;  // standard output; a temporary file when null
    const char* said;
};

void PrintTo(const WriteError& error, std::ostream* out) { *out << error.name; }

class WriteErrorTest : public ::testing::TestWithParam<WriteError> {};

// The keys from the terminal, the output to a device or a file that fails:
// the terminal is given back its settings before the message, which the
// user reads there. EIO on the file is a write error too: only the terminal
// itself, failing so, is gone.
TEST_P(WriteErrorTest, TheTerminalIsGivenBackAndTheMessageShownOnIt)
{
    const WriteError& error = GetParam();
    SessionOptions options = programOptions();
    const std::string file = error.output != nullptr ? error.output : answersFile("");
    options.stdoutFile = file;
    if (error.injected) options.prefix = {KELVARO_STRACE, "-o", "/dev/null", "-e", "inject=write:error=EIO:when=1"};
    PtySession session{options};
    const ExitStatus status = session.waitForExit();
    if (error.output == nullptr) ::unlink(file.c_str());
    EXPECT_TRUE(status.exitedWith(1)) << status.describe();
    EXPECT_EQ(session.row(1), error.said);
    EXPECT_EQ(session.row(2), "");
    const termios now = session.settingsNow();
    const termios& found = session.settingsAtStart();
    EXPECT_EQ(now.c_lflag, found.c_lflag);
    EXPECT_EQ(now.c_iflag, found.c_iflag);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, WriteErrorTest,
    ::testing::Values(WriteError{"FullDevice", false, "/dev/full", "kelvaro: write error: No space left on device"},
                      WriteError{"InjectedIoErrorOnAFile", true, nullptr, "kelvaro: write error: Input/output error"}),
    [](const ::testing::TestParamInfo<WriteError>& info) { return info.param.name; });

// ---- keys from the terminal, the output elsewhere ----

struct KeysFromTheTerminal {
    const char* name;
    std::optional<std::string> input;  // the terminal opened anew for standard input
    bool echoed;                       // the answer being typed is shown on the terminal
};

void PrintTo(const KeysFromTheTerminal& keys, std::ostream* out) { *out << keys.name; }

class KeysFromTheTerminalTest : public ::testing::TestWithParam<KeysFromTheTerminal> {};

// kelvaro > report, and kelvaro < /dev/tty > report: the answers are typed
// on the terminal and the report goes into the file. A terminal opened for
// reading only cannot show the answer being typed, and the program does not
// try: nothing appears there, and the run ends as well as the other.
TEST_P(KeysFromTheTerminalTest, TheAnswersGoIntoTheOutput)
{
    const std::string report = answersFile("");
    SessionOptions options = programOptions();
    options.stdinFile = GetParam().input;
    options.stdoutFile = report;
    PtySession session{options};
    ASSERT_TRUE(session.waitFor([&] { return !(session.settingsNow().c_lflag & ICANON); }, "raw mode"));
    session.type("ACME\r80\r100\r20\r");
    if (GetParam().echoed) {
        ASSERT_TRUE(session.waitForText("20"));
    }
    session.type("n\r");
    const ExitStatus status = session.waitForExit();
    std::ifstream in(report, std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ::unlink(report.c_str());
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    EXPECT_NE(written.find("\r\n? ACME\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("(Y/N) ?\r\n? n\r\n"), std::string::npos) << written;
    if (GetParam().echoed) {
        EXPECT_NE(session.text().find("ACME"), std::string::npos) << session.text();
    } else {
        EXPECT_EQ(session.output(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, KeysFromTheTerminalTest,
                         ::testing::Values(KeysFromTheTerminal{"ReadAndWrite", std::nullopt, true},
                                           KeysFromTheTerminal{"ReadOnly", "/dev/tty", false}),
                         [](const ::testing::TestParamInfo<KeysFromTheTerminal>& info) { return info.param.name; });

// ---- the reader of standard output gone ----

struct ReaderGone {
    const char* name;
    void (*pipeSignalAtStart)(int);
};

void PrintTo(const ReaderGone& gone, std::ostream* out) { *out << gone.name; }

class ReaderGoneTest : public ::testing::TestWithParam<ReaderGone> {};

// Standard output a pipe that nobody reads any more. Like every filter, the
// program dies of SIGPIPE; one that started with SIGPIPE ignored sees the
// write fail instead and says so.
TEST_P(ReaderGoneTest, EndsAtTheWrite)
{
    const std::string answers = answersFile(onePass);
    int output[2], errors[2];
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(errors, O_CLOEXEC), 0);
    ::close(output[0]);
    Child child([&] {
        ::dup2(::open(answers.c_str(), O_RDONLY), 0);
        ::dup2(output[1], 1);
        ::dup2(errors[1], 2);
        ::signal(SIGPIPE, GetParam().pipeSignalAtStart);
    });
    ::close(output[1]);
    ::close(errors[1]);
    const ExitStatus status = child.wait();
    const std::string said = readAll(errors[0]);
    ::close(errors[0]);
    ::unlink(answers.c_str());
    if (GetParam().pipeSignalAtStart == SIG_IGN) {
        EXPECT_TRUE(status.exitedWith(1)) << status.describe();
        EXPECT_EQ(said, "kelvaro: write error: Broken pipe\n");
    } else {
        EXPECT_EQ(status.kind, ExitStatus::signalled) << status.describe();
        EXPECT_EQ(status.signal, SIGPIPE);
        EXPECT_EQ(said, "");
    }
}

INSTANTIATE_TEST_SUITE_P(PipeSignal, ReaderGoneTest,
                         ::testing::Values(ReaderGone{"Default", SIG_DFL}, ReaderGone{"IgnoredAtStart", SIG_IGN}),
                         [](const ::testing::TestParamInfo<ReaderGone>& info) { return info.param.name; });

// Answers without end, each asking again: the program must notice that the
// pipeline's reader has taken its one line and gone, not write on forever.
TEST(ReaderGoneTest, EndlessAnswersIntoAReaderThatStopsEndPromptly)
{
    RedirectOptions options = redirectedOptions();
    options.program = "/bin/sh";
    options.arguments = {"-c", "yes \"$(printf 'y\\r')\" | \"$0\" | head -n 1", KELVARO_BINARY};
    const RedirectedRun run = runRedirected(options);
    ASSERT_FALSE(run.timedOut) << "still running at the timeout";
    EXPECT_TRUE(run.status.exitedWith(0)) << run.status.describe();
    EXPECT_EQ(run.standardOutput, "\r\n");  // the first line of the title screen
}

// ---- an output whose reader pauses ----

struct PausingReader {
    const char* name;
    bool nonBlocking;
};

void PrintTo(const PausingReader& reader, std::ostream* out) { *out << reader.name; }

class PausingReaderTest : public ::testing::TestWithParam<PausingReader> {};

// The reader pauses for a while once the pipe is full, while resizes keep
// interrupting the program: a blocking write is cut short by each signal
// (with EINTR, or with a part of its bytes written), and a non-blocking one
// (whoever gave the program its pipe made it so) waits for room, its wait
// cut short. Every byte still arrives, in order, and no write fails: the
// same bytes as through an undisturbed pipe.
TEST_P(PausingReaderTest, LosesNothing)
{
    const std::string answers = manyPasses(300);
    RedirectOptions options = redirectedOptions();
    options.input = answers;
    options.stdinIsFile = true;
    const RedirectedRun undisturbed = runRedirected(options);
    ASSERT_TRUE(undisturbed.status.exitedWith(0)) << undisturbed.status.describe();

    const std::string file = answersFile(answers);
    int output[2];
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    ::fcntl(output[0], F_SETPIPE_SZ, 4096);  // full after a few bytes, again and again
    const int capacity = ::fcntl(output[0], F_GETPIPE_SZ);
    if (GetParam().nonBlocking) {
        ASSERT_EQ(::fcntl(output[1], F_SETFL, O_NONBLOCK), 0);
    }
    Child child([&] {
        ::dup2(::open(file.c_str(), O_RDONLY), 0);
        ::dup2(output[1], 1);
    });
    ::close(output[1]);

    // The pipe full: the program has met a write it cannot finish at once.
    const auto deadline = Clock::now() + generousTimeout;
    for (int waiting = 0; waiting < capacity && Clock::now() < deadline;) {
        ASSERT_EQ(::ioctl(output[0], FIONREAD, &waiting), 0);
        pauseFor(std::chrono::milliseconds(5));
    }
    // The pause: longer than any patience a writer might have built in.
    for (int i = 0; i < 30; ++i) {
        ::kill(child.pid(), SIGWINCH);
        pauseFor(std::chrono::milliseconds(50));
    }
    const std::string received = readAll(output[0]);
    ::close(output[0]);
    ::unlink(file.c_str());
    const ExitStatus status = child.wait();
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
    ASSERT_EQ(received.size(), undisturbed.standardOutput.size());
    EXPECT_TRUE(received == undisturbed.standardOutput);
}

INSTANTIATE_TEST_SUITE_P(Pipes, PausingReaderTest,
                         ::testing::Values(PausingReader{"Blocking", false}, PausingReader{"NonBlocking", true}),
                         [](const ::testing::TestParamInfo<PausingReader>& info) { return info.param.name; });

// ---- the terminal gone ----

// As under nohup: SIGHUP ignored, and the terminal hangs up while the program
// waits for an answer. Reads and writes fail from then on; the program ends
// with status 1 and writes nothing anywhere else about it.
TEST(TerminalGoneTest, HangUpWithoutTheSignalEndsQuietlyWithStatusOne)
{
    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &size), 0);
    int errors[2];
    ASSERT_EQ(::pipe2(errors, O_CLOEXEC), 0);
    Child child([&] {
        ::signal(SIGHUP, SIG_IGN);
        ::dup2(terminal, 0);
        ::dup2(terminal, 1);
        ::dup2(errors[1], 2);
    });
    ::close(terminal);
    ::close(errors[1]);

    // The title screen's first question, waiting for its answer.
    VtermScreen screen(80, 25);
    screen.onAnswer([master](std::string_view answer) {
        [[maybe_unused]] const ssize_t written = ::write(master, answer.data(), answer.size());
    });
    const auto deadline = Clock::now() + generousTimeout;
    while (!(screen.row(18) == "?" && screen.cursorLine() == 18 && screen.cursorColumn() == 3) &&
           Clock::now() < deadline) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char block[4096];
        const ssize_t got = ::read(master, block, sizeof block);
        if (got <= 0) break;
        screen.feed(std::string_view(block, static_cast<std::size_t>(got)));
    }
    ASSERT_EQ(screen.row(18), "?") << screen.text();
    ::close(master);

    const ExitStatus status = child.wait();
    const std::string said = readAll(errors[0]);
    ::close(errors[0]);
    EXPECT_TRUE(status.exitedWith(1)) << status.describe();
    EXPECT_EQ(said, "");
}

}  // namespace
}  // namespace kelvaro::test
