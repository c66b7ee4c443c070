#include "support/pty_session.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kelvaro::test {

bool sameSettings(const termios& a, const termios& b)
{
    // The fields are compared one by one because a memcmp of the whole structure would also take
    // in padding bytes. Fields not named here do not count as a difference.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

ExitStatus ExitStatus::fromWaitStatus(int raw)
{
    ExitStatus status;
    // An exit with code 3 gives code 3, a death by SIGKILL gives signal 9. A raw status that is
    // neither leaves the result as it was constructed.
    if (WIFEXITED(raw)) {
        status.kind = ExitStatus::exited;
        status.code = WEXITSTATUS(raw);
    } else if (WIFSIGNALED(raw)) {
        status.kind = ExitStatus::signalled;
        status.signal = WTERMSIG(raw);
    }
    return status;
}

std::string ExitStatus::describe() const
{
    switch (kind) {
    case exited: return "exited with code " + std::to_string(code);
    case signalled: {
        std::string out = "killed by signal ";
        out += std::to_string(signal);
        out += " (";
        out += strsignal(signal);
        out += ')';
        return out;
    }
    case stillRunning: break;
    }
    return "still running";
}

namespace {

// Joins the parts of a message (this also keeps GCC 12's -Wrestrict false
// alarm about literal + std::string away).
template <typename... Parts>
std::string join(const Parts&... parts)
{
    std::string out;
    (out.append(std::string_view(parts)), ...);
    return out;
}

using Clock = std::chrono::steady_clock;

// The message is taken from errno, so this has to be called before anything else can change it.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// The parent's environment with the harness's defaults and the test's changes.
std::vector<std::string> environmentFor(const Environment& changes)
{
    // An empty optional marks a variable as removed. It stays in the list, so that a later change
    // can still set it again, and is dropped only when the strings are built.
    std::vector<std::pair<std::string, std::optional<std::string>>> all;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        // The first equals sign ends the name, so "A=b=c" becomes the name A with the value "b=c".
        auto equals = entry.find('=');
        if (equals == std::string::npos) continue;
        all.emplace_back(entry.substr(0, equals), entry.substr(equals + 1));
    }
    auto apply = [&all](const std::string& name, const std::optional<std::string>& value) {
        for (auto& [n, v] : all)
            if (n == name) {
                v = value;
                return;
            }
        all.emplace_back(name, value);
    };
    apply("TERM", "xterm-256color");
    apply("LANG", "C.UTF-8");
    // LC_ALL and LC_CTYPE take precedence over LANG, so an inherited value would override the
    // UTF-8 locale set above.
    apply("LC_ALL", std::nullopt);
    apply("LC_CTYPE", std::nullopt);
    apply("NO87", std::nullopt);
    // The test's changes come last and so win over the defaults: a change of TERM to "dumb"
    // replaces "xterm-256color", and the program sees just TERM=dumb.
    for (const auto& [name, value] : changes) apply(name, value);
    std::vector<std::string> out;
    for (const auto& [name, value] : all)
        if (value) out.push_back(name + "=" + *value);
    return out;
}

// Everything exec needs, prepared before fork so the child only makes system calls.
struct ExecImage {
    // The pointer arrays point into these strings, so the object has to outlive the exec call, and
    // a copy of it would still point into the original's strings.
    std::vector<std::string> argumentStrings, environmentStrings;
    std::vector<char*> argv, envp;

    ExecImage(const std::string& program, const std::vector<std::string>& arguments, const Environment& changes,
              const std::vector<std::string>& prefix = {})
    {
        // With a prefix its first word becomes argv[0], the file that execve runs, and the program
        // is passed to it as an argument.
        argumentStrings = prefix;
        argumentStrings.push_back(program);
        argumentStrings.insert(argumentStrings.end(), arguments.begin(), arguments.end());
        environmentStrings = environmentFor(changes);
        // Pointers are taken only once the string vectors are complete, since a vector that grows
        // moves its strings and would leave earlier pointers dangling.
        for (auto& s : argumentStrings) argv.push_back(s.data());
        argv.push_back(nullptr);
        for (auto& s : environmentStrings) envp.push_back(s.data());
        envp.push_back(nullptr);
    }
};

// In the child: reports why exec failed through the pipe and ends.
[[noreturn]] void childFails(int errorPipe)
{
    // errno is saved first because the write may change it. _exit then ends the child without
    // flushing stdio buffers or running exit handlers copied from the parent.
    int error = errno;
    [[maybe_unused]] ssize_t ignored = ::write(errorPipe, &error, sizeof error);
    _exit(127);
}

void childCommon(int errorPipe)
{
    // The signal mask is inherited through fork and exec, so a signal blocked in the test runner
    // would otherwise stay blocked in the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Every signal at its default, whatever the test runner ignores: the
    // program's handling of each one is under test. (The C library refuses
    // the numbers it keeps for itself; they stay as they are.)
    for (int s = 1; s < NSIG; ++s)
        if (s != SIGKILL && s != SIGSTOP) signal(s, SIG_DFL);
    (void)errorPipe;
}

void redirect(int errorPipe, const std::optional<std::string>& file, int target, int flags)
{
    // Without a file the target keeps what it already refers to, such as the terminal. With one,
    // dup2 gives the target a descriptor that stays open across exec.
    if (!file) return;
    int fd = ::open(file->c_str(), flags, 0644);
    if (fd < 0 || ::dup2(fd, target) < 0) childFails(errorPipe);
    ::close(fd);
}

void closeOthers(int errorPipe)
{
    // This has to come after the last step that needs another descriptor, such as the terminal's.
    // The error pipe is spared so that a failing execve can still be reported; its close-on-exec
    // flag closes it when execve succeeds.
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != errorPipe) ::close(fd);
}

// Waits for the child's exec: throws if it failed.
void awaitExec(int errorPipe, pid_t pid)
{
    // A successful exec closes the pipe's last write end and the read returns 0, while a failure
    // delivers the child's errno as one int. The caller must have closed its own copy of the write
    // end before, or this read would never see the end.
    int error = 0;
    ssize_t got;
    do got = ::read(errorPipe, &error, sizeof error);
    while (got < 0 && errno == EINTR);
    ::close(errorPipe);
    if (got == static_cast<ssize_t>(sizeof error)) {
        ::waitpid(pid, nullptr, 0);
        // The child's error is put into this process's errno, where fail looks for the reason;
        // waitpid above may have changed it.
        errno = error;
        fail("cannot start the program");
    }
}

int cloexecPipe(int fds[2]) { return ::pipe2(fds, O_CLOEXEC); }

}  // namespace

PtySession::PtySession(const SessionOptions& options) : screen_(options.columns, options.rows)
{
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) fail("posix_openpt");
    // ptsname_r, not ptsname: sessions are built on several threads at
    // once, and ptsname's one static buffer would let two of them open the
    // same terminal.
    char slaveName[128];
    if (::ptsname_r(master_, slaveName, sizeof slaveName) != 0) fail("ptsname_r");
    slave_ = ::open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) fail("open slave");
    if (options.startSettings && ::tcsetattr(slave_, TCSANOW, &*options.startSettings) != 0) fail("tcsetattr");
    winsize size{};
    size.ws_col = static_cast<unsigned short>(options.columns);
    size.ws_row = static_cast<unsigned short>(options.rows);
    if (::ioctl(master_, TIOCSWINSZ, &size) != 0) fail("TIOCSWINSZ");
    if (::tcgetattr(slave_, &startSettings_) != 0) fail("tcgetattr");
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);

    // The terminal answers queries (cursor position, device attributes, its
    // cursor's style) as a real one would, unless the test says otherwise.
    switch (options.answers) {
    case TerminalAnswers::atOnce: screen_.onAnswer([this](std::string_view answer) { type(answer); }); break;
    case TerminalAnswers::never: break;
    case TerminalAnswers::held:
        screen_.onAnswer([this](std::string_view answer) { heldAnswers_.emplace_back(answer); });
        break;
    }
    if (options.terminalCursorStyle) screen_.feed("\x1b[" + std::to_string(*options.terminalCursorStyle) + " q");

    if (options.controllingTerminal == SessionOptions::Controlling::another) {
        otherMaster_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char otherName[128];
        if (otherMaster_ < 0 || ::grantpt(otherMaster_) != 0 || ::unlockpt(otherMaster_) != 0 ||
            ::ptsname_r(otherMaster_, otherName, sizeof otherName) != 0)
            fail("posix_openpt");
        otherSlave_ = ::open(otherName, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (otherSlave_ < 0) fail("open the other slave");
    }

    ExecImage image(options.program, options.arguments, options.environment, options.prefix);
    int errorPipe[2];
    if (cloexecPipe(errorPipe) != 0) fail("pipe");
    pid_ = ::fork();
    if (pid_ < 0) fail("fork");
    if (pid_ == 0) {
        ::close(errorPipe[0]);
        childCommon(errorPipe[1]);
        // A session of its own with this terminal as its controlling terminal,
        // so that Ctrl+C, hang-ups and window sizes reach it as from a real one.
        // (The terminal was opened with O_NOCTTY, and a copy of a descriptor
        // never makes a terminal the controlling one.)
        using Controlling = SessionOptions::Controlling;
        const int controlling = options.controllingTerminal == Controlling::thisTerminal ? slave_
                                : options.controllingTerminal == Controlling::another    ? otherSlave_
                                                                                         : -1;
        if (::setsid() < 0 || (controlling >= 0 && ::ioctl(controlling, TIOCSCTTY, 0) < 0)) childFails(errorPipe[1]);
        for (int fd = 0; fd <= 2; ++fd)
            if (::dup2(slave_, fd) < 0) childFails(errorPipe[1]);
        redirect(errorPipe[1], options.stdinFile, 0, O_RDONLY);
        redirect(errorPipe[1], options.stdoutFile, 1, O_WRONLY | O_CREAT | O_TRUNC);
        redirect(errorPipe[1], options.stderrFile, 2, O_WRONLY | O_CREAT | O_TRUNC);
        if (options.stdoutToClosedPipe) {
            int output[2];
            if (::pipe(output) != 0 || ::dup2(output[1], 1) < 0) childFails(errorPipe[1]);
            ::close(output[0]);
            ::close(output[1]);
        }
        if (options.stdinClosed) ::close(0);
        if (options.fileSizeLimit) {
            const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) childFails(errorPipe[1]);
        }
        for (int s : options.ignoredSignals) signal(s, SIG_IGN);
        closeOthers(errorPipe[1]);
        ::execve(image.argv[0], image.argv.data(), image.envp.data());
        childFails(errorPipe[1]);
    }
    ::close(errorPipe[1]);
    awaitExec(errorPipe[0], pid_);
}

namespace {
SessionOptions plainOptions(const std::string& program, std::vector<std::string> arguments)
{
    SessionOptions options;
    options.program = program;
    options.arguments = std::move(arguments);
    return options;
}
}  // namespace

PtySession::PtySession(const std::string& program, std::vector<std::string> arguments)
    : PtySession(plainOptions(program, std::move(arguments)))
{}

PtySession::~PtySession()
{
    if (pid_ > 0 && !status_) {
        ::kill(-pid_, SIGKILL);  // its whole process group, children included
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    if (otherMaster_ >= 0) ::close(otherMaster_);
    if (otherSlave_ >= 0) ::close(otherSlave_);
}

void PtySession::type(std::string_view bytes)
{
    // The master does not block, so a long text may go out in several parts, and data and left
    // track the rest. Any error other than EINTR and EAGAIN drops what is left without a report.
    if (master_ < 0) return;
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(master_, data, left);
        if (written > 0) {
            data += written;
            left -= static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && errno == EAGAIN) {
            // The program is not reading: keep its output flowing meanwhile.
            readAvailable(10ms);
        } else {
            return;
        }
    }
}

void PtySession::typeSlowly(std::string_view bytes, std::chrono::milliseconds gap)
{
    for (char c : bytes) {
        type(std::string_view(&c, 1));
        // The gap is spent reading, so the program's output keeps moving and the screen is up to
        // date before the next byte is typed.
        auto until = Clock::now() + gap;
        while (Clock::now() < until)
            readAvailable(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()));
    }
}

bool PtySession::readAvailable(std::chrono::milliseconds wait)
{
    if (master_ < 0) return false;
    pollfd p{master_, POLLIN, 0};
    // The wait applies only to the first bytes; after that the loop takes what is there without
    // waiting again. A hang-up also wakes poll, and the result is then still false if no byte was
    // read.
    int ready = ::poll(&p, 1, static_cast<int>(wait.count()));
    if (ready <= 0) return false;
    bool any = false;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(master_, buffer, sizeof buffer);
        if (got > 0) {
            any = true;
            output_.append(buffer, static_cast<std::size_t>(got));
            screen_.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        break;  // EAGAIN: all read; EIO: no program holds the terminal any more
    }
    return any;
}

void PtySession::pump(std::chrono::milliseconds wait)
{
    // The second call picks up bytes that arrived while the first batch was being fed to the
    // screen.
    if (readAvailable(wait)) readAvailable(0ms);
    reap(false);
}

bool PtySession::reap(bool block)
{
    // Repeated calls are harmless: once the status is stored, the process is not waited for again.
    if (status_) return true;
    if (pid_ <= 0) return false;
    int raw = 0;
    pid_t got;
    do got = ::waitpid(pid_, &raw, block ? 0 : WNOHANG);
    while (got < 0 && errno == EINTR);
    // With WNOHANG a program that is still running gives 0, which ends here as "not yet".
    if (got != pid_) return false;
    status_ = ExitStatus::fromWaitStatus(raw);
    // The program is gone: once our own hold on the terminal is dropped, a
    // read reports the terminal's end (EIO) only after the last byte the
    // program wrote, so reading until then loses nothing. (poll may report
    // the hang-up while the last bytes are still on their way; read waits
    // for them.)
    if (slave_ >= 0) {
        ::close(slave_);
        slave_ = -1;
    }
    auto until = Clock::now() + 5s;  // a child of the program may still hold the terminal
    while (master_ >= 0 && Clock::now() < until) {
        char buffer[65536];
        ssize_t got = ::read(master_, buffer, sizeof buffer);
        if (got > 0) {
            output_.append(buffer, static_cast<std::size_t>(got));
            screen_.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else if (got < 0 && errno == EAGAIN) {
            // No bytes yet, but the end has not been reported either: wait up to 20 ms and read
            // again, until the limit set above.
            pollfd p{master_, POLLIN, 0};
            ::poll(&p, 1, 20);
        } else {
            break;  // EIO: everything is read
        }
    }
    return true;
}

bool PtySession::running() { return !reap(false); }

void PtySession::sendSignal(int signal)
{
    if (pid_ > 0 && !status_) ::kill(pid_, signal);
}

testing::AssertionResult PtySession::waitFor(const std::function<bool()>& predicate, std::string_view what,
                                             std::chrono::milliseconds timeout)
{
    auto deadline = Clock::now() + timeout;
    for (;;) {
        // The predicate is tried before the clock, so a condition that already holds succeeds even
        // with a timeout of zero.
        if (predicate()) return testing::AssertionSuccess();
        bool ended = reap(false);
        if (ended) {
            readAvailable(0ms);
            // reap has just read the program's last output, so a text printed right before its
            // exit still counts.
            if (predicate()) return testing::AssertionSuccess();
        }
        if (ended || Clock::now() >= deadline) {
            std::ostringstream message;
            message << "waited "
                    << (ended ? join("until the program ended (", status_->describe(), ")")
                              : join("for ", std::to_string(timeout.count()), " ms"))
                    << " for " << what << "\ncursor at line " << cursorLine() << ", column " << cursorColumn()
                    << (cursorVisible() ? " (visible)" : " (hidden)") << "; the screen:\n";
            int line = 1;
            std::istringstream rows(text());
            for (std::string row; std::getline(rows, row); ++line)
                message << (line < 10 ? " " : "") << line << "|" << row << "\n";
            return testing::AssertionFailure() << message.str();
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The 50 ms cap makes the loop come back to reap regularly, so an exit without any output
        // is noticed long before the timeout.
        readAvailable(std::min<std::chrono::milliseconds>(left, 50ms));
    }
}

testing::AssertionResult PtySession::waitForRow(int line, std::string_view text, std::chrono::milliseconds timeout)
{
    std::string expected(text);
    // Blanks at the end are dropped, as a row reads back without them: "? " becomes "?". For a
    // text of blanks only, find_last_not_of gives npos, which plus 1 wraps to 0, and the whole
    // text is erased.
    expected.erase(expected.find_last_not_of(' ') + 1);
    return waitFor([&] { return row(line) == expected; },
                   join("line ", std::to_string(line), " to read \"", text, "\""), timeout);
}

testing::AssertionResult PtySession::waitForText(std::string_view text, std::chrono::milliseconds timeout)
{
    return waitFor(
        [&] {
            // Rows are searched one at a time, so a text that wraps onto the next row is not
            // found.
            for (int line = 1; line <= screen_.rows(); ++line)
                if (row(line, true).find(text) != std::string::npos) return true;
            return false;
        },
        join("\"", text, "\" on the screen"), timeout);
}

testing::AssertionResult PtySession::waitForCursor(int line, int column, std::chrono::milliseconds timeout)
{
    return waitFor([&] { return cursorLine() == line && cursorColumn() == column; },
                   join("the cursor at line ", std::to_string(line), ", column ", std::to_string(column)), timeout);
}

void PtySession::waitForQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout)
{
    auto deadline = Clock::now() + timeout;
    // Output restarts the quiet period. The deadline is checked only between reads, so the call
    // may last longer than the timeout by up to one quiet period.
    while (Clock::now() < deadline && readAvailable(quiet)) {}
    reap(false);
}

ExitStatus PtySession::waitForExit(std::chrono::milliseconds timeout)
{
    auto deadline = Clock::now() + timeout;
    while (!reap(false)) {
        // At the timeout the program is left running and a default ExitStatus is returned; the
        // caller has to tell it from a real end.
        if (Clock::now() >= deadline) return ExitStatus{};
        readAvailable(10ms);
    }
    return *status_;
}

termios PtySession::settingsNow() const
{
    termios now{};
    // The master side reports the settings of the terminal's slave side, the
    // one the program changes, and stays valid after the program's end.
    int fd = master_ >= 0 ? master_ : slave_;
    if (::tcgetattr(fd, &now) != 0) fail("tcgetattr");
    return now;
}

void PtySession::resize(int columns, int rows)
{
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    // The emulated screen changes first, because the ioctl makes the kernel send SIGWINCH and the
    // program may redraw for the new size at once.
    screen_.resize(columns, rows);
    if (master_ >= 0) ::ioctl(master_, TIOCSWINSZ, &size);
}

void PtySession::hangUp()
{
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    // With both set to -1, later calls that type, read or resize do nothing, while the program's
    // end can still be reaped.
    slave_ = master_ = -1;
}

void PtySession::suspendOutput(bool suspended)
{
    // TCOOFF holds the terminal's output back as Ctrl+S does, and TCOON lets it go on. After the
    // program has been reaped slave_ is -1 and the call has no effect.
    if (slave_ >= 0) ::tcflow(slave_, suspended ? TCOOFF : TCOON);
}

// ---- without a terminal ----

namespace {

std::string temporaryFile(const std::string& contents)
{
    const char* dir = std::getenv("TMPDIR");
    std::string path = dir != nullptr && *dir != '\0' ? dir : "/tmp";
    path += "/kelvaro-test-XXXXXX";
    // mkstemp writes the chosen name over the X's in path, so path names the real file afterwards.
    int fd = ::mkstemp(path.data());
    if (fd < 0) fail("mkstemp");
    std::size_t done = 0;
    while (done < contents.size()) {
        ssize_t w = ::write(fd, contents.data() + done, contents.size() - done);
        if (w <= 0) break;
        done += static_cast<std::size_t>(w);
    }
    ::close(fd);
    return path;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

}  // namespace

RedirectedRun runRedirected(const RedirectOptions& options)
{
    // A program that ends before reading all its input must not take the
    // test down with SIGPIPE; the write just fails.
    static const bool pipeSignalIgnored = [] { return ::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
    (void)pipeSignalIgnored;
    ExecImage image(options.program, options.arguments, options.environment);
    std::optional<std::string> inputFile, outputFile;
    if (options.stdinIsFile) inputFile = temporaryFile(options.input);
    if (options.stdoutIsFile) outputFile = temporaryFile("");

    // An end that stays -1 is not in use because a file takes its place; the checks for fd >= 0
    // further down rely on this.
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1}, errorPipe[2];
    if ((!inputFile && cloexecPipe(in) != 0) || (!outputFile && cloexecPipe(out) != 0) || cloexecPipe(err) != 0 ||
        cloexecPipe(errorPipe) != 0)
        fail("pipe");
    pid_t pid = ::fork();
    if (pid < 0) fail("fork");
    if (pid == 0) {
        childCommon(errorPipe[1]);
        ::setsid();  // no controlling terminal at all
        if (inputFile)
            redirect(errorPipe[1], inputFile, 0, O_RDONLY);
        else if (::dup2(in[0], 0) < 0)
            childFails(errorPipe[1]);
        if (outputFile)
            redirect(errorPipe[1], outputFile, 1, O_WRONLY | O_TRUNC);
        else if (::dup2(out[1], 1) < 0)
            childFails(errorPipe[1]);
        if (::dup2(err[1], 2) < 0) childFails(errorPipe[1]);
        closeOthers(errorPipe[1]);
        ::execve(image.argv[0], image.argv.data(), image.envp.data());
        childFails(errorPipe[1]);
    }
    ::close(errorPipe[1]);
    // The child's ends must be closed here: a write end still open in this process would keep the
    // reads of its output from ever seeing the end.
    for (int fd : {in[0], out[1], err[1]})
        if (fd >= 0) ::close(fd);
    awaitExec(errorPipe[0], pid);

    RedirectedRun run;
    std::size_t fed = 0;
    int toChild = in[1];
    if (toChild >= 0) {
        ::fcntl(toChild, F_SETFL, ::fcntl(toChild, F_GETFL) | O_NONBLOCK);
        // With no input the pipe is closed at once, so the program reads an end of file instead of
        // waiting.
        if (options.input.empty()) {
            ::close(toChild);
            toChild = -1;
        }
    }
    int fromOut = out[0], fromErr = err[0];
    auto deadline = Clock::now() + options.timeout;
    bool timedOut = false;
    // Feed and read at once, so that neither side can block the other.
    while (fromOut >= 0 || fromErr >= 0) {
        // The array is rebuilt in each round from the descriptors still open. With standard output
        // closed, standard error gets index 0 and the input index 1, and outIndex stays -1.
        pollfd p[3];
        int n = 0;
        int outIndex = -1, errIndex = -1, inIndex = -1;
        if (fromOut >= 0) {
            outIndex = n;
            p[n++] = {fromOut, POLLIN, 0};
        }
        if (fromErr >= 0) {
            errIndex = n;
            p[n++] = {fromErr, POLLIN, 0};
        }
        if (toChild >= 0) {
            inIndex = n;
            p[n++] = {toChild, POLLOUT, 0};
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        // After an interruption revents are still the zeros set above, so nothing is read and the
        // next round polls again with the time left.
        if (::poll(p, static_cast<nfds_t>(n), static_cast<int>(left)) < 0 && errno != EINTR) break;
        auto drain = [](int& fd, std::string& into) {
            char buffer[65536];
            ssize_t got = ::read(fd, buffer, sizeof buffer);
            // A result of 0 is the end of the stream. It and errors other than EINTR close the
            // descriptor and set it to -1, which is what ends the outer loop.
            if (got > 0)
                into.append(buffer, static_cast<std::size_t>(got));
            else if (got == 0 || errno != EINTR) {
                ::close(fd);
                fd = -1;
            }
        };
        if (outIndex >= 0 && p[outIndex].revents) drain(fromOut, run.standardOutput);
        if (errIndex >= 0 && p[errIndex].revents) drain(fromErr, run.standardError);
        if (inIndex >= 0 && p[inIndex].revents) {
            ssize_t w = ::write(toChild, options.input.data() + fed, options.input.size() - fed);
            if (w > 0) fed += static_cast<std::size_t>(w);
            // Closing also on an error covers a program that stopped reading early; its output is
            // still collected.
            if ((w < 0 && errno != EAGAIN && errno != EINTR) || fed == options.input.size()) {
                ::close(toChild);  // the end of the input
                toChild = -1;
            }
        }
    }
    for (int fd : {toChild, fromOut, fromErr})
        if (fd >= 0) ::close(fd);

    // A program may close its outputs and go on running, so its end is awaited separately, against
    // the same deadline.
    int raw = 0;
    for (;;) {
        pid_t got = ::waitpid(pid, &raw, WNOHANG);
        if (got == pid) break;
        if (got < 0 && errno != EINTR) break;
        if (timedOut || Clock::now() >= deadline) {
            timedOut = true;
            ::kill(-pid, SIGKILL);  // its whole process group, children included
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {}
            break;
        }
        ::usleep(5000);
    }
    run.status = ExitStatus::fromWaitStatus(raw);
    run.timedOut = timedOut;
    // The file is read only after the wait for the program, when what it wrote is there, and
    // before the file is removed.
    if (outputFile) run.standardOutput = readFile(*outputFile);
    if (inputFile) ::unlink(inputFile->c_str());
    if (outputFile) ::unlink(outputFile->c_str());
    return run;
}

SessionOptions programOptions()
{
    SessionOptions options;
    options.program = KELVARO_BINARY;
    return options;
}

RedirectOptions redirectedOptions()
{
    RedirectOptions options;
    options.program = KELVARO_BINARY;
    return options;
}

}  // namespace kelvaro::test
