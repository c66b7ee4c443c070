#pragma once
// Runs a program the way a user would: under a new pseudo-terminal of a given
// size, its output shown by an in-memory terminal emulator. Tests type keys,
// wait for what the screen should show, and read the program's exit status
// and the terminal settings it leaves behind.
//
//     PtySession s(KELVARO_BINARY);            // or PtySession s(options)
//     ASSERT_TRUE(s.waitForRow(1, "Title"));
//     s.type("IBM\r");
//     ASSERT_TRUE(s.waitForCursor(5, 3));
//     ExitStatus status = s.waitForExit();
//     EXPECT_TRUE(status.exitedWith(0)) << status.describe();
//
// Every wait has a generous timeout and returns a testing::AssertionResult
// whose failure message shows the screen, so no test needs a fixed sleep.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <termios.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/vterm_screen.h"

namespace kelvaro::test {

using namespace std::chrono_literals;
inline constexpr std::chrono::milliseconds defaultTimeout = 10s;

// How a program ended.
struct ExitStatus {
    enum Kind { exited, signalled, stillRunning } kind = stillRunning;
    int code = 0;    // the exit code when exited
    int signal = 0;  // the signal when signalled
    bool exitedWith(int expected) const { return kind == exited && code == expected; }
    std::string describe() const;
    // From a status as waitpid reports it.
    static ExitStatus fromWaitStatus(int raw);
};

// Changes to the environment the program starts with: a value sets the
// variable, std::nullopt removes it.
using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// How the emulated terminal answers the program's questions (device
// attributes, its cursor's style): at once, as a terminal does; never, as a
// terminal that knows none of them; or held until the test hands them over
// (PtySession::heldAnswers), as over a slow connection.
enum class TerminalAnswers { atOnce, never, held };

struct SessionOptions {
    std::string program;
    std::vector<std::string> arguments;  // argv[1...]; argv[0] is the program
    // A command that starts the program, as strace or env do: its path and
    // its own arguments, followed on its command line by the program and the
    // program's arguments. The pid and the exit status are then its own.
    std::vector<std::string> prefix;
    // Applied after the defaults, which are TERM=xterm-256color, LANG=C.UTF-8
    // and LC_ALL, LC_CTYPE, NO87 removed, so the parent's settings never leak in.
    Environment environment;
    int columns = 80;
    int rows = 25;
    // Redirections: the named file instead of the terminal for standard input
    // (opened for reading) or standard output (created or truncated).
    std::optional<std::string> stdinFile;
    std::optional<std::string> stdoutFile;
    // Standard error to the named file (created or truncated), so that what
    // the program says there can be read apart from the screen.
    std::optional<std::string> stderrFile;
    // Terminal settings to start with; the kernel's defaults otherwise
    // (ICANON, ECHO, ISIG, ICRNL, OPOST, ONLCR ...).
    std::optional<termios> startSettings;
    // Signals the program starts with ignored, as under nohup (SIGHUP) or in
    // a script's background job (SIGINT, SIGQUIT); all others at default.
    std::vector<int> ignoredSignals;
    // Which terminal is the program's controlling terminal: this one, none
    // (`setsid kelvaro` on a terminal), or another terminal of its own
    // while its standard handles are this one (`kelvaro <>/dev/pts/N
    // >&0 2>&0` from a shell on another terminal). Unless it is this one,
    // this terminal has no job control for the program and no foreground
    // group to ask about.
    enum class Controlling { thisTerminal, none, another };
    Controlling controllingTerminal = Controlling::thisTerminal;
    // Standard input closed (`<&-`).
    bool stdinClosed = false;
    // Standard output a pipe whose reader has gone.
    bool stdoutToClosedPipe = false;
    // The largest file the program may write, in bytes (`ulimit -f`); a
    // write beyond it sends SIGXFSZ.
    std::optional<unsigned long> fileSizeLimit;
    // The terminal's cursor style when the program starts (n of CSI n SP q,
    // which the emulator takes before the program runs); the emulator's own
    // otherwise, a blinking block.
    std::optional<int> terminalCursorStyle;
    TerminalAnswers answers = TerminalAnswers::atOnce;
};

// Two terminal settings the same in their modes and control characters.
bool sameSettings(const termios& a, const termios& b);

class PtySession {
public:
    explicit PtySession(const SessionOptions& options);
    // The program on an 80 x 25 terminal with the default environment.
    explicit PtySession(const std::string& program, std::vector<std::string> arguments = {});
    ~PtySession();  // a program still running is killed (SIGKILL) and reaped
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // Typed keys: the bytes a terminal sends.
    void type(std::string_view bytes);
    // One byte at a time, the screen kept up to date between them.
    void typeSlowly(std::string_view bytes, std::chrono::milliseconds gap = 20ms);

    // Reads what the program has written so far, waiting up to `wait` for
    // the first bytes. Waits below do this themselves.
    void pump(std::chrono::milliseconds wait = 0ms);

    // The screen the terminal shows (see VtermScreen), after a pump.
    const VtermScreen& screen() const { return screen_; }
    std::string cell(int line, int column) const { return screen_.cell(line, column); }
    std::string row(int line, bool keepTrailingBlanks = false) const { return screen_.row(line, keepTrailingBlanks); }
    std::string text() const { return screen_.text(); }
    int cursorLine() const { return screen_.cursorLine(); }
    int cursorColumn() const { return screen_.cursorColumn(); }
    bool cursorVisible() const { return screen_.cursorVisible(); }

    // Waits until the predicate holds, pumping output meanwhile. Fails at the
    // timeout, or early when the program has ended and the predicate still
    // does not hold; the failure shows the screen and the cursor.
    testing::AssertionResult waitFor(const std::function<bool()>& predicate, std::string_view what,
                                     std::chrono::milliseconds timeout = defaultTimeout);
    // The line equals the text (trailing blanks ignored).
    testing::AssertionResult waitForRow(int line, std::string_view text,
                                        std::chrono::milliseconds timeout = defaultTimeout);
    // The text appears somewhere on the screen, within one line.
    testing::AssertionResult waitForText(std::string_view text, std::chrono::milliseconds timeout = defaultTimeout);
    testing::AssertionResult waitForCursor(int line, int column, std::chrono::milliseconds timeout = defaultTimeout);
    // Waits until nothing new has arrived for `quiet`, at most `timeout`.
    void waitForQuiet(std::chrono::milliseconds quiet = 200ms, std::chrono::milliseconds timeout = defaultTimeout);

    // Waits for the program's end, reading its output to the last byte. On
    // timeout the kind is stillRunning and the program is left running.
    ExitStatus waitForExit(std::chrono::milliseconds timeout = defaultTimeout);
    bool running();
    pid_t pid() const { return pid_; }
    void sendSignal(int signal);

    // The terminal's settings as the program found them, and as they are now
    // (read from the terminal itself, so they show what the program set; the
    // terminal stays open after the program's end, so this works then too).
    const termios& settingsAtStart() const { return startSettings_; }
    termios settingsNow() const;

    // Every byte the program wrote to the terminal, in order.
    const std::string& output() const { return output_; }
    // The answers the terminal has held back (TerminalAnswers::held), each
    // as it would have sent it, oldest first; taken from the terminal, so
    // that the test types them where it wants them.
    std::vector<std::string> takeHeldAnswers() { return std::exchange(heldAnswers_, {}); }
    // Bytes the next program on the terminal writes once this one has ended
    // (a shell's next lines), shown by the same terminal.
    void writeAsTheNextProgram(std::string_view bytes) { screen_.feed(bytes); }
    // Lets the program see a new size (TIOCSWINSZ; the kernel sends SIGWINCH).
    void resize(int columns, int rows);
    // Hangs the terminal up: closes it, as when a terminal window is closed.
    void hangUp();
    // The terminal stops taking output (as after Ctrl+S on a real one, or a
    // stalled connection), and takes it again.
    void suspendOutput(bool suspended);

private:
    bool readAvailable(std::chrono::milliseconds wait);
    bool reap(bool block);

    VtermScreen screen_;
    int master_ = -1;
    int slave_ = -1;        // kept open so the output and the settings outlive the program
    int otherMaster_ = -1;  // the other terminal, for a program controlled by another one
    int otherSlave_ = -1;
    pid_t pid_ = -1;
    std::optional<ExitStatus> status_;
    termios startSettings_{};
    std::string output_;
    std::vector<std::string> heldAnswers_;
};

// Runs a program without a terminal: standard input from the given bytes
// (through a pipe, or a file when stdinIsFile), standard output to a pipe or
// to a file, standard error to a pipe.
struct RedirectedRun {
    ExitStatus status;
    bool timedOut = false;  // the program was killed at the timeout
    std::string standardOutput;
    std::string standardError;
};

struct RedirectOptions {
    std::string program;
    std::vector<std::string> arguments;
    Environment environment;  // after the same defaults as PtySession
    std::string input;
    bool stdinIsFile = false;                            // a regular file holding the input, not a pipe
    bool stdoutIsFile = false;                           // a regular file, read back after the end
    std::chrono::milliseconds timeout = defaultTimeout;  // then SIGKILL
};

RedirectedRun runRedirected(const RedirectOptions& options);

// The program under test, with the harness's defaults.
SessionOptions programOptions();
RedirectOptions redirectedOptions();

// What common terminals (xterm) send for the keys tests type.
namespace keys {
inline constexpr std::string_view enter = "\r";
inline constexpr std::string_view backspace = "\x7f";
inline constexpr std::string_view escape = "\x1b";
inline constexpr std::string_view tab = "\t";
inline constexpr std::string_view up = "\x1b[A";
inline constexpr std::string_view down = "\x1b[B";
inline constexpr std::string_view right = "\x1b[C";
inline constexpr std::string_view left = "\x1b[D";
inline constexpr std::string_view home = "\x1b[H";
inline constexpr std::string_view end = "\x1b[F";
inline constexpr std::string_view insert = "\x1b[2~";
inline constexpr std::string_view del = "\x1b[3~";
inline constexpr std::string_view ctrlC = "\x03";
inline constexpr std::string_view ctrlT = "\x14";
}  // namespace keys

}  // namespace kelvaro::test
