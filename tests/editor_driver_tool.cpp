// Runs the input statement on text fields in a loop on the real terminal,
// writing nothing else: the end-to-end tests of line entry drive it through
// a pseudo-terminal. Each accepted answer is appended, with a line feed, to
// the file named by the first argument. A break writes "*Break*" as the
// program's break does; the end of input and a gone terminal end it.
#include <cstdio>
#include <string>

#include "console/input_statement.h"
#include "console/run_time_error.h"
#include "terminal/byte_sink.h"
#include "host/posix/terminal_keyboard.h"
#include "host/posix/raw_mode.h"
#include "terminal/terminal.h"
#include "host/posix/terminal_probe.h"
#include "host/posix/fd_sink.h"

int main(int argc, char** argv)
{
    using namespace kelvaro;
    if (argc < 2) return 2;
    std::FILE* answers = std::fopen(argv[1], "w");
    if (answers == nullptr) return 2;

    // Every key, Ctrl+C included, must reach line entry unechoed.
    const RawModeEntered raw = enterRawMode(0);
    TerminalInfo terminal = probeTerminal();
    FdSink output(1);
    Screen screen;
    screen.initScreen(terminal, output);
    screen.clearScreen();
    TerminalKeyboard keyboard(0, terminal.utf8, raw.typedBefore, terminal.keyDialect);
    Console console{screen, keyboard};

    int code = 0;
    try {
        for (std::string answer;;) {
            inputStatement(console, "", answer);
            std::fprintf(answers, "%s\n", answer.c_str());
            std::fflush(answers);
        }
    } catch (const BreakRequested&) {
        keyboard.discardTypeAhead();
        screen.writePlain("*Break*");
    } catch (const RunTimeError& error) {
        code = error.number;
    } catch (const TerminalGone&) {
        code = 3;
    }
    screen.flush();
    screen.releaseScreen();
    restoreTerminalMode();
    std::fclose(answers);
    return code;
}
