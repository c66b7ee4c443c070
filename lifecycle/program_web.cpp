// The program in a web page: the screen is the page's terminal, 80 by 25,
// the keys are what it sends, and the run ends through exit, which tells
// the page the status. No signals, no terminal settings: the page owns the
// terminal, and what the last screen showed stays there.
#include "lifecycle/program.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <variant>

#include "arithmetic/arithmetic.h"
#include "console/console.h"
#include "console/run_time_error.h"
#include "dialogue/dialogue.h"
#include "host/web/page_keyboard.h"
#include "host/web/page_sink.h"
#include "lifecycle/run_time_errors.h"
#include "terminal/terminal.h"

namespace kelvaro {

namespace {

constexpr int exitSuccess = 0;
constexpr int exitFailure = 1;           // an error report
constexpr int exitBreak = 128 + SIGINT;  // as a shell reports an interrupted command

// The page's terminal: a screen that places its cursor and takes UTF-8.
TerminalInfo pageTerminal()
{
    TerminalInfo terminal;
    terminal.stdinIsTerminal = true;
    terminal.stdoutIsTerminal = true;
    terminal.canPositionCursor = true;
    terminal.utf8 = true;
    terminal.columns = 80;
    terminal.rows = 25;
    return terminal;
}

// NO87 (exactly this name, which the page takes from its address) chooses
// the software arithmetic; its value, less leading blanks, is the program's
// first output. The arithmetic is the software one here anyway, with the
// same bits.
void setUpArithmetic(ByteSink& output)
{
    if (const char* value = std::getenv("NO87")) {
        useSoftwareArithmetic();
        std::string_view text(value);
        text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
        if (!text.empty()) {
            output.write(text);
            output.write("\r\n");
        }
    }
    resetArithmetic();
}

int runOnThePage()
{
    DialogueVariables variables;
    PageSink output;
    setUpArithmetic(output);
    StandardOutput display(pageTerminal(), output);
    PageKeyboard keyboard;
    Console console{display, keyboard};
    PendingError pendingError;
    try {
        runDialogue(console, variables);
    } catch (const RunTimeError& error) {
        pendingError = error;
        resetArithmetic();
        writeErrorReport(display.output(), error);
    } catch (const BreakRequested& request) {
        pendingError = request;
        writeBreak(console, true);
    }
    if (!std::holds_alternative<std::monostate>(pendingError)) keyPause(console, true);
    display.output().releaseScreen();
    if (std::holds_alternative<BreakRequested>(pendingError)) return exitBreak;
    return std::holds_alternative<RunTimeError>(pendingError) ? exitFailure : exitSuccess;
}

}  // namespace

int runProgram() { std::exit(runOnThePage()); }

}  // namespace kelvaro
