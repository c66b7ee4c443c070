#include "lifecycle/program.h"

#include <cstdlib>
#include <memory>
#include <string_view>

#include "console/console.h"
#include "console/run_time_error.h"
#include "console/screen.h"
#include "dialogue/dialogue.h"
#include "lifecycle/run_time_errors.h"
#include "platform/arithmetic.h"
#include "platform/byte_sink.h"
#include "platform/keyboard.h"
#include "platform/raw_mode.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace kelvaro {

namespace {

constexpr int standardInput = 0;
constexpr int standardOutput = 1;

// The dialogue's variables live for the whole run.
DialogueVariables dialogueVariables;

// NO87 (exactly this name) chooses the software arithmetic; its value, less
// leading blanks, is the program's first output.
void setUpArithmetic()
{
    if (const char* value = std::getenv("NO87")) {
        useSoftwareArithmetic();
        std::string_view text(value);
        text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
        if (!text.empty()) {
            writeAllToFd(standardOutput, text.data(), text.size());
            writeAllToFd(standardOutput, "\r\n", 2);
        }
    }
    resetArithmetic();
}

struct Run {
    TerminalInfo terminal;
    FdSink output{standardOutput};
    FdSink keyboardTerminal{standardInput};
    Screen screen;
    std::unique_ptr<TerminalKeyboard> keyboard;
    std::unique_ptr<StreamInput> stream;
    std::uint16_t pendingErrorCode = 0;
    bool terminalGone = false;

    KeySource& keys() { return keyboard ? static_cast<KeySource&>(*keyboard) : *stream; }
    bool bothHandlesAreTheConsole() const { return terminal.stdinIsTerminal && terminal.stdoutIsTerminal; }
};

Run* current = nullptr;

// Between keys, after a resize or a resume from a stop, the terminal gets
// the whole screen again.
void repaintIfAsked()
{
    if (current && takeRepaintRequest()) {
        current->screen.repaint();
        current->screen.flush();
    }
}

void startUp(Run& run)
{
    dialogueVariables = DialogueVariables{};
    setUpArithmetic();
    run.terminal = probeTerminal();
    run.screen.initScreen(run.terminal, run.output);
    // The handlers come before the terminal is taken: a signal in between
    // would leave it raw.
    SignalSetup signals;
    signals.displayFd = run.screen.streamOutput() ? -1 : standardOutput;
    signals.terminalFd = run.terminal.stdinIsTerminal ? standardInput : signals.displayFd;
    signals.restoreModes = restoreTerminalMode;
    signals.retakeModes = retakeRawMode;
    installSignalHandlers(signals);
    // The console flags: standard output, then standard input.
    if (run.terminal.stdinIsTerminal) {
        // Raw input for the whole run: typed-ahead keys are kept, and Ctrl+C,
        // Ctrl+\ and Ctrl+Z reach line entry as keys instead of stopping the
        // program.
        enterRawMode(standardInput);
        run.keyboard = std::make_unique<TerminalKeyboard>(standardInput, run.terminal.utf8);
        run.keyboard->setWakeHook(repaintIfAsked);
    } else {
        // A pipe that waits for its writer while the screen is on a
        // terminal: a resize or resume is repainted during the wait too.
        run.stream = std::make_unique<StreamInput>(standardInput);
        run.stream->setWakeHook(repaintIfAsked);
    }
}

void shutDown(Run& run, Console& console)
{
    if (run.pendingErrorCode != 0 && !run.terminalGone) keyPause(console, run.bothHandlesAreTheConsole());
    run.screen.releaseScreen();
    stopRetakingTheTerminal();
    restoreTerminalMode();
    if (run.stream) run.stream->giveBackUnread();
}

}  // namespace

int runProgram()
{
    Run run;
    current = &run;
    startUp(run);
    // With stream output and the keys from a terminal, the answer being typed
    // is shown on that terminal: the stream only gets the accepted answer.
    Console console{run.screen, run.keys()};
    if (run.terminal.stdinIsTerminal && run.screen.streamOutput()) {
        console.keyboardTerminal = &run.keyboardTerminal;
        console.streamIsKeyboardTerminal = run.terminal.stdoutIsTerminal;
    }
    try {
        runDialogue(console, dialogueVariables);
    } catch (const RunTimeError& error) {
        run.pendingErrorCode = static_cast<std::uint16_t>(error.number);
        resetArithmetic();
        writeErrorReport(run.screen, error);
    } catch (const BreakRequested&) {
        run.pendingErrorCode = breakPending;
        writeBreak(console);
    } catch (const TerminalGone&) {
        run.terminalGone = true;
    }
    shutDown(run, console);
    current = nullptr;
    return 0;
}

}  // namespace kelvaro
