// The screen model and the renderer under arbitrary operations on a terminal
// of arbitrary size, resized between them: clearing, print items of texts and
// singles with both separators, raw text and characters (control codes
// included), the cursor, the legend, the bell, repaints, and at the end the
// system's plain output and the release. After every update the renderer's
// bytes, fed to a terminal emulator, must show exactly the model: its cells,
// blanks beside it, the cursor where the model has it, and every bell.
//
// The model must keep its own rules too: the screen cursor within lines 1 to
// H - 1 and columns 1 to W + 1, the bottom line untouched by print items.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/screen.h"
#include "terminal/byte_sink.h"
#include "terminal_oracle.h"

namespace {

using namespace kelvaro;
using fuzz::check;

// The terminal's size: up to a little more than the model's 80 x 25, so that
// terminals larger than the model, the same size and smaller all occur.
struct TerminalSize {
    int columns;
    int rows;
};

TerminalSize terminalSize(FuzzedDataProvider& data)
{
    // Down to a single cell: however small, a terminal shows a view of the
    // screen, from the start as after a resize.
    const int columns = data.ConsumeIntegralInRange<int>(1, 90);
    const int rows = data.ConsumeIntegralInRange<int>(1, 30);
    return {columns, rows};
}

enum class Operation {
    clearScreen,
    printText,
    printSingle,
    writeText,
    writeChar,
    endLine,
    newLineStep,
    setCursor,
    showCursor,
    hideCursor,
    toggleLegend,
    bell,
    flush,
    repaint,
    resize,
    kMaxValue = resize,
};

std::string someText(FuzzedDataProvider& data)
{
    // Mostly short, sometimes longer than a line or two.
    return data.ConsumeRandomLengthString(data.ConsumeBool() ? 12 : 300);
}

float someSingle(FuzzedDataProvider& data)
{
    // Only finite singles reach the display form.
    float value = data.ConsumeFloatingPoint<float>();
    return std::isfinite(value) ? value : 0.0f;
}

class Session {
public:
    explicit Session(FuzzedDataProvider& data) : data_(data)
    {
        const TerminalSize size = terminalSize(data);
        utf8_ = data.ConsumeBool();
        TerminalInfo info;
        info.stdoutIsTerminal = true;
        info.canPositionCursor = true;
        info.utf8 = utf8_;
        info.columns = size.columns;
        info.rows = size.rows;
        screen_.initScreen(info, terminal_);
        emulator_ = std::make_unique<test::VtermScreen>(size.columns, size.rows);
        bottomLine_.assign(static_cast<std::size_t>(screen_.width()), ' ');
    }

    void run()
    {
        // The dialogue's first screen operation is a clearing.
        apply(Operation::clearScreen);
        for (int step = 0; step < 400 && data_.remaining_bytes() > 0; ++step) {
            apply(data_.ConsumeEnum<Operation>());
            checkModel();
        }
        // The ends: the report or "*Break*" with the plain console output,
        // then the release, which shows the cursor where the output ended.
        if (data_.ConsumeBool()) {
            screen_.writePlain(data_.ConsumeBool() ? "\r\nOverflow in module KELVARO  at address 0C2F:00E9\r\n"
                                                   : "*Break*");
            cursor_.visible = false;
            if (data_.ConsumeBool()) {
                screen_.writePlain("\r\nHit any key to return to system");
                screen_.flush();
                compare();
                screen_.writePlain("\r\n");
            }
        }
        screen_.releaseScreen();
        cursor_ = {true, CursorShape::terminalDefault};
        compare();
    }

private:
    void apply(Operation operation)
    {
        switch (operation) {
        case Operation::clearScreen:
            screen_.clearScreen();
            cursor_.visible = false;
            drawBottomLine();
            break;
        case Operation::printText: screen_.printText(someText(data_), separator()); break;
        case Operation::printSingle: screen_.printSingle(someSingle(data_), separator()); break;
        case Operation::writeText: screen_.writeText(someText(data_)); break;
        case Operation::writeChar: screen_.writeChar(data_.ConsumeIntegral<std::uint8_t>()); break;
        case Operation::endLine: screen_.endLine(); break;
        case Operation::newLineStep: screen_.newLineStep(); break;
        case Operation::setCursor: {
            // Out of range too: the screen keeps the cursor within its bounds.
            const int line = data_.ConsumeIntegralInRange<int>(-1, 30);
            screen_.setCursor(line, data_.ConsumeIntegralInRange<int>(-1, 90));
            break;
        }
        case Operation::showCursor:
            cursor_ = {true, data_.ConsumeBool() ? CursorShape::underline : CursorShape::lowerHalfBlock};
            screen_.showCursor(cursor_.shape);
            break;
        case Operation::hideCursor:
            screen_.hideCursor();
            cursor_.visible = false;
            break;
        case Operation::toggleLegend:
            screen_.setLegend(!screen_.legendOn());
            drawBottomLine();
            break;
        case Operation::bell:
            screen_.bell();
            ++bells_;
            break;
        case Operation::flush:
            screen_.flush();
            compare();
            break;
        case Operation::repaint: screen_.repaint(0, 0); break;  // the size unknown
        case Operation::resize: {
            // As the program answers a resize: the whole picture again.
            const TerminalSize size = terminalSize(data_);
            emulator_->resize(size.columns, size.rows);
            screen_.repaint(size.columns, size.rows);
            screen_.flush();
            compare();
            break;
        }
        }
    }

    Separator separator() { return data_.ConsumeBool() ? Separator::semicolon : Separator::endOfLine; }

    // What the bottom line must hold: blanks, or the legend's key numbers
    // in cells of 8 columns. Only clearing and the legend switch draw it.
    void drawBottomLine()
    {
        bottomLine_.assign(static_cast<std::size_t>(screen_.width()), ' ');
        if (!screen_.legendOn()) return;
        for (int key = 1; key <= 10; ++key) {
            const std::string number = std::to_string(key);
            for (std::size_t i = 0; i < number.size(); ++i) {
                const std::size_t at = static_cast<std::size_t>((key - 1) * 8) + i;
                if (at < bottomLine_.size()) bottomLine_[at] = number[i];
            }
        }
    }

    void checkModel()
    {
        check(screen_.line() >= 1 && screen_.line() <= screen_.height() - 1, "screen cursor line", screen_.line());
        check(screen_.column() >= 1 && screen_.column() <= screen_.width() + 1, "screen cursor column", 0,
              screen_.column());
        for (int column = 1; column <= screen_.width(); ++column)
            check(screen_.cell(screen_.height(), column) == static_cast<std::uint8_t>(bottomLine_[column - 1]),
                  "the bottom line", screen_.height(), column);
    }

    void compare()
    {
        emulator_->feed(terminal_.bytes());
        terminal_.bytes().clear();
        fuzz::checkTerminalShowsModel(*emulator_, screen_, utf8_, cursor_);
        check(emulator_->bellCount() == bells_, "bells");
    }

    FuzzedDataProvider& data_;
    StringSink terminal_;
    Screen screen_;
    std::unique_ptr<test::VtermScreen> emulator_;
    bool utf8_ = false;
    fuzz::ExpectedCursor cursor_;
    std::string bottomLine_;
    int bells_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    FuzzedDataProvider data(bytes, size);
    Session(data).run();
    return 0;
}
