#include "lifecycle/program.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <variant>

#include "arithmetic/arithmetic.h"
#include "console/console.h"
#include "console/run_time_error.h"
#include "dialogue/dialogue.h"
#include "lifecycle/run_time_errors.h"
#include "terminal/byte_sink.h"
#include "host/posix/terminal_keyboard.h"
#include "host/posix/stream_input.h"
#include "host/posix/raw_mode.h"
#include "host/posix/shape_question.h"
#include "host/posix/signals.h"
#include "host/posix/system_call.h"
#include "terminal/terminal.h"
#include "host/posix/terminal_probe.h"
#include "host/posix/fd_sink.h"

namespace kelvaro {

namespace {

constexpr int standardInput = 0;
constexpr int standardOutput = 1;
constexpr int standardError = 2;

constexpr int exitSuccess = 0;
constexpr int exitFailure = 1;           // an error report, a failed read or write, the terminal gone or unusable
constexpr int exitBreak = 128 + SIGINT;  // as a shell reports an interrupted command

// NO87 (exactly this name) chooses the software arithmetic; its value, less
// leading blanks, is the program's first output.
void setUpArithmetic()
{
    if (const char* value = std::getenv("NO87")) {
        useSoftwareArithmetic();
        std::string_view text(value);
        text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
        if (!text.empty()) {
            FdSink output(standardOutput);
            output.write(text);
            output.write("\r\n");
        }
    }
    resetArithmetic();
}

struct Run {
    DialogueVariables variables;  // cleared at start, kept for the whole run
    TerminalInfo terminal;
    FdSink output{standardOutput};
    FdSink keyboardTerminal{standardInput};
    SignalRestoreKeeper restoreKeeper;      // the screen's restore, for the signal handlers
    std::optional<StandardOutput> display;  // from start-up on
    std::unique_ptr<TerminalKeyboard> keyboard;
    std::unique_ptr<StreamInput> stream;
    PendingError pendingError;
    bool terminalGone = false;
    int handlersMissing = 0;                  // the errno of the signal handler that could not be installed
    int terminalUnusable = 0;                 // the errno of the settings that could not be read or set
    int unusableHandle = -1;                  // the handle not known to be a terminal, if that was it
    std::optional<WriteFailed> writeFailure;  // the first one only

    // EIO on the terminal itself is the terminal gone (a hang-up that SIGHUP
    // did not announce, as under nohup), not a write error to report.
    void noteWriteFailure(const WriteFailed& failure)
    {
        const bool onTerminal = (failure.fd == standardOutput && terminal.stdoutIsTerminal) ||
                                (failure.fd == standardInput && terminal.stdinIsTerminal);
        if (onTerminal && failure.error == EIO)
            terminalGone = true;
        else if (!writeFailure)
            writeFailure = failure;
    }

    // Between keys, after a resize or a resume from a stop, the terminal gets
    // the whole screen again.
    void repaintIfAsked()
    {
        if (takeRepaintRequest()) {
            // A resize is announced by a signal alone: the size is read here.
            int columns = 0;
            int rows = 0;
            if (terminal.screenFd >= 0) readTerminalSize(terminal.screenFd, columns, rows);  // else 0: unknown
            screen().repaint(columns, rows);
            screen().flush();
        }
    }

    KeySource& keys() { return keyboard ? static_cast<KeySource&>(*keyboard) : *stream; }
    // The errno of the read (or the wait for the terminal) that failed; 0.
    int readError() const { return keyboard ? keyboard->readError() : stream ? stream->readError() : 0; }
    bool bothHandlesAreTheConsole() const { return terminal.stdinIsTerminal && terminal.stdoutIsTerminal; }
    ConsoleOutput& screen() { return display->output(); }
};

// The terminal's own cursor shape, which every end gives back; the keys
// typed while the terminal answers are the first answer's.
void askTheCursorShape(Run& run)
{
    const ShapeAnswer answer = askCursorStyle(standardInput, run.output);
    run.keyboard->takeTypedAhead(answer.typedAhead, answer.terminalGone, answer.readError);
    if (answer.cursorStyle && run.display->screen() != nullptr)
        run.display->screen()->setTerminalCursorStyle(*answer.cursorStyle);
}

void startUp(Run& run)
{
    setUpArithmetic();
    run.terminal = probeTerminal();
    run.display.emplace(run.terminal, run.output);
    if (Screen* screen = run.display->screen()) screen->setRestoreKeeper(&run.restoreKeeper);
    // The handlers come before the terminal is taken: a signal in between
    // would leave it raw.
    SignalSetup signals;
    signals.displayFd = run.display->screen() != nullptr ? standardOutput : -1;
    signals.terminalFd = run.terminal.stdinIsTerminal ? standardInput : signals.displayFd;
    signals.restoreModes = [] { restoreTerminalMode(); };  // a handler has nowhere to say a failure
    signals.retakeModes = retakeRawMode;
    installSignalHandlers(signals);
    // The console flags: standard output, then standard input.
    if (run.terminal.stdinIsTerminal) {
        // Raw input for the whole run: typed-ahead keys are kept, and Ctrl+C,
        // Ctrl+\ and Ctrl+Z reach line entry as keys instead of stopping the
        // program. Without it no answer could be typed: the terminal's own
        // line editing would keep every Enter for itself.
        const RawModeEntered raw = enterRawMode(standardInput);
        if (!raw) throw TerminalUnusable{raw.error};
        run.keyboard = std::make_unique<TerminalKeyboard>(standardInput, run.terminal.utf8, raw.typedBefore,
                                                          run.terminal.keyDialect);
        run.keyboard->setWakeHook([&run] { run.repaintIfAsked(); }, repaintWakeFd());
        if (mayAskCursorStyle(run.terminal)) askTheCursorShape(run);
    } else {
        // A pipe that waits for its writer while the screen is on a
        // terminal: a resize or resume is repainted during the wait too.
        run.stream = std::make_unique<StreamInput>(standardInput);
        run.stream->setWakeHook([&run] { run.repaintIfAsked(); }, repaintWakeFd());
    }
}

// A descriptor the program opens for itself (the wake pipe) would take the
// lowest free number, and a closed standard descriptor would then be that:
// the program would wait on its own pipe for answers, or read its own
// output back. Each closed one is held by /dev/null opened the wrong way
// round, so that it still acts as closed: a read of standard input fails
// (a read error), a write to standard output fails (a write error).
// Returns 0, or the errno of the open that failed: then the program cannot
// run safely.
int holdClosedStandardDescriptors()
{
    for (int fd : {standardInput, standardOutput, standardError}) {
        if (retrying([fd] { return ::fcntl(fd, F_GETFD); }) != -1) continue;
        // Closed (EBADF), or whether it is cannot be told. The lowest free
        // number is fd itself only if fd is closed, as those below it are
        // open or held by now.
        const int held = retrying([fd] { return ::open("/dev/null", fd == standardInput ? O_WRONLY : O_RDONLY); });
        if (held < 0) return errno;
        if (held != fd) ::close(held);
    }
    return 0;
}

// Whether fd was opened for writing too; not when that cannot be told.
bool canWriteTo(int fd)
{
    const int flags = retrying([fd] { return ::fcntl(fd, F_GETFL); });
    return flags != -1 && (flags & O_ACCMODE) != O_RDONLY;
}

// The dialogue until one of its ends, and what that end writes: the error
// report or "*Break*", then the key pause.
void runToAnEnd(Run& run)
{
    // With stream output and the keys from a terminal, the answer being typed
    // is shown on that terminal: the stream only gets the accepted answer.
    // A terminal opened for reading only (< /dev/tty) cannot show it.
    Console console{*run.display, run.keys()};
    if (run.terminal.stdinIsTerminal && console.outputAsScreen == nullptr && canWriteTo(standardInput)) {
        console.keyboardTerminal = &run.keyboardTerminal;
        console.keyboardTerminalUtf8 = run.terminal.utf8;
        console.streamIsKeyboardTerminal = run.terminal.stdoutIsTerminal;
    }
    try {
        runDialogue(console, run.variables);
    } catch (const RunTimeError& error) {
        run.pendingError = error;
        resetArithmetic();
        writeErrorReport(run.screen(), error);
    } catch (const BreakRequested& request) {
        run.pendingError = request;
        writeBreak(console, run.bothHandlesAreTheConsole());
    }
    if (!std::holds_alternative<std::monostate>(run.pendingError)) keyPause(console, run.bothHandlesAreTheConsole());
}

// Every end, also a failed write: the screen's bottom line and cursor, the
// terminal's settings, unread input of a file.
void giveBack(Run& run)
{
    bool released = true;
    try {
        if (run.display) run.screen().releaseScreen();
    } catch (const WriteFailed& failure) {
        run.noteWriteFailure(failure);
        released = false;
    }
    stopRetakingTheTerminal();
    // The screen's sink writes nothing after a failure, so the release did
    // not reach the terminal: it gets the restore a signal would have given
    // it, once, and only for a short while if it takes nothing.
    if (!released) writeTerminalRestoreOnceMore();
    // A terminal that has hung up takes no settings any more; there is
    // nothing to say about that.
    if (const int error = restoreTerminalMode(); error != 0 && !run.terminalGone && run.terminalUnusable == 0)
        run.terminalUnusable = error;
    if (run.stream) run.stream->giveBackUnread();
}

// A handle that could not even be asked whether it is a terminal is named
// for what it is known to be.
std::string_view whatCannotBeUsed(int handle)
{
    if (handle == standardInput) return "cannot use standard input";
    if (handle == standardOutput) return "cannot use standard output";
    return "cannot use the terminal";
}

// One line on standard error; if that fails too, there is nowhere else.
void sayError(std::string_view what, int error)
{
    std::string line = "kelvaro: ";
    line += what;
    line += ": ";
    line += std::strerror(error);
    line += '\n';
    writeAllToFd(standardError, line.data(), line.size());
}

// 0 only for the normal end with all input read and all output written.
int exitStatus(const Run& run)
{
    if (run.terminalGone || run.handlersMissing != 0 || run.terminalUnusable != 0 || run.writeFailure)
        return exitFailure;
    // Also when the answers were all read before it: what followed them
    // could not be looked at.
    if (run.readError() != 0) return exitFailure;
    if (std::holds_alternative<BreakRequested>(run.pendingError)) return exitBreak;
    return std::holds_alternative<RunTimeError>(run.pendingError) ? exitFailure : exitSuccess;
}

}  // namespace

int runProgram()
{
    if (const int error = holdClosedStandardDescriptors()) {
        sayError("cannot open /dev/null", error);
        return exitFailure;
    }
    Run run;
    try {
        startUp(run);
        runToAnEnd(run);
    } catch (const HandlersNotInstalled& missing) {
        run.handlersMissing = missing.error;
    } catch (const TerminalGone&) {
        run.terminalGone = true;
    } catch (const TerminalUnusable& unusable) {
        run.terminalUnusable = unusable.error;
        run.unusableHandle = unusable.unknownHandle;
    } catch (const WriteFailed& failure) {
        run.noteWriteFailure(failure);
    }
    giveBack(run);
    // Said after the terminal is back in the user's hands, where the message
    // can be read; and once, however many writes failed.
    if (run.handlersMissing != 0) sayError("cannot install signal handlers", run.handlersMissing);
    if (run.terminalUnusable != 0) sayError(whatCannotBeUsed(run.unusableHandle), run.terminalUnusable);
    if (run.readError() != 0) sayError("read error", run.readError());
    if (run.writeFailure) sayError("write error", run.writeFailure->error);
    return exitStatus(run);
}

}  // namespace kelvaro
