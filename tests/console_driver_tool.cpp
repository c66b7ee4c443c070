// Drives the console's screen operations on the real standard output, the
// way the program does, and then writes the model it ended with to a file,
// so a test can hold the terminal's picture against it.
//
//   console_driver_tool random SEED COUNT DUMPFILE [release]
//       COUNT seeded random operations: texts holding every code 0..255,
//       singles, line ends, scrolls, clearing, the legend, cursor moves,
//       the plain console output; updates of the terminal in between.
//   console_driver_tool script DUMPFILE
//       a fixed sequence (for the stream output's exact bytes).
//
// The dump: a line "W H LINE COLUMN", then W * H cell codes, row-major.
// The terminal's settings are left as found: the renderer positions every
// write itself and sends no line feed, so output processing changes nothing.
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "console/console.h"
#include "terminal/byte_sink.h"
#include "terminal/terminal.h"
#include "host/posix/terminal_probe.h"
#include "host/posix/fd_sink.h"

using namespace kelvaro;

namespace {

void dump(const Screen& screen, const char* path)
{
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) std::exit(2);
    std::fprintf(out, "%d %d %d %d\n", screen.width(), screen.height(), screen.line(), screen.column());
    for (int line = 1; line <= screen.height(); ++line)
        for (int column = 1; column <= screen.width(); ++column) std::fputc(screen.cell(line, column), out);
    std::fclose(out);
}

// The operations of the screen model alone (the legend, the cursor, the
// bell) are done where there is one; a stream draws the same numbers.
void randomOperations(ConsoleOutput& screen, Screen* model, unsigned seed, int count)
{
    std::mt19937 random(seed);
    auto uniform = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    auto separator = [&] { return uniform(0, 1) ? Separator::endOfLine : Separator::semicolon; };
    screen.clearScreen();
    for (int n = 0; n < count; ++n) {
        switch (uniform(0, 15)) {
        case 0:
        case 1:
        case 2: {  // a text of any codes
            std::string text;
            for (int k = uniform(0, uniform(0, 3) ? 30 : 200); k > 0; --k)
                text += static_cast<char>(uniform(0, 3) ? uniform(32, 126) : uniform(0, 255));
            screen.printText(text, separator());
            break;
        }
        case 3:
        case 4: {  // a single of any finite value
            float value;
            do value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
            while (!std::isfinite(value));
            screen.printSingle(value, separator());
            break;
        }
        case 5: screen.printSingle(static_cast<float>(uniform(-1000, 1000)) / 8.0f, separator()); break;
        case 6:  // line ends, often enough to scroll the text window many times
            for (int k = uniform(0, 2) ? 1 : uniform(1, 60); k > 0; --k) screen.endLine();
            break;
        case 7: screen.writeChar(static_cast<std::uint8_t>(uniform(0, 255))); break;
        case 8:
            if (uniform(0, 5) == 0) screen.clearScreen();
            break;
        case 9:
            if (model) model->setLegend(!model->legendOn());
            if (uniform(0, 1)) screen.clearScreen();
            break;
        case 10: {
            const int line = uniform(1, model ? model->height() - 1 : 24);
            const int column = uniform(1, model ? model->width() + 1 : 81);
            if (model) model->setCursor(line, column);
            break;
        }
        case 11:
            if (uniform(0, 1)) {
                const CursorShape shape = uniform(0, 1) ? CursorShape::underline : CursorShape::lowerHalfBlock;
                if (model) model->showCursor(shape);
            } else if (model) {
                model->hideCursor();
            }
            break;
        case 12:
            if (uniform(0, 3) == 0) screen.writePlain("Plain output\r\nnext line ");
            break;
        case 13:
            screen.writeText(
                std::string(static_cast<std::size_t>(uniform(0, 100)), static_cast<char>(uniform(33, 126))));
            break;
        case 14:
            if (uniform(0, 9) == 0 && model) model->bell();
            break;
        case 15:  // the program brings the terminal up to date while it waits for keys
            break;
        }
        if (uniform(0, 4) == 0) screen.flush();
    }
}

void script(ConsoleOutput& screen)
{
    screen.clearScreen();
    screen.printText("Stock comparison", Separator::endOfLine);
    screen.printText("", Separator::endOfLine);
    screen.printText("", Separator::semicolon);
    screen.printSingle(-3.25f, Separator::semicolon);
    screen.printText(std::string(78, 'x'), Separator::semicolon);  // does not fit: a new line first
    screen.endLine();
    screen.clearScreen();
    screen.printText("a\rb", Separator::endOfLine);
    screen.printSingle(12.5f, Separator::endOfLine);
    screen.writeText("? ");
    screen.writeChar('Y');
    screen.endLine();
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (!(mode == "random" && argc >= 5) && !(mode == "script" && argc >= 3)) {
        std::fprintf(stderr, "usage: %s random SEED COUNT DUMPFILE [release] | script DUMPFILE\n", argv[0]);
        return 2;
    }
    FdSink standardOutput(1);
    StandardOutput display(probeTerminal(), standardOutput);
    ConsoleOutput& screen = display.output();
    Screen* model = display.screen();
    const char* dumpFile;
    bool release = false;
    if (mode == "random") {
        randomOperations(screen, model, static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)), std::atoi(argv[3]));
        dumpFile = argv[4];
        release = argc > 5 && std::string(argv[5]) == "release";
    } else {
        script(screen);
        dumpFile = argv[2];
    }
    if (release) {
        screen.releaseScreen();
    } else {
        // The cursor shown where the screen cursor is, so its place can be checked.
        if (model) model->showCursor(CursorShape::underline);
        screen.flush();
    }
    if (model) dump(*model, dumpFile);
    return 0;
}
