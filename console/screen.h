#pragma once
// The text screen: W x H cells, each a code-page-437 character (all of them
// in the attribute 07h, light grey on black, so a cell holds no attribute),
// the screen cursor, the text window (lines 1..H-1) and the bottom line
// (line H). Every operation changes this model; the renderer shows it on the
// terminal.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "console/console_output.h"
#include "terminal/byte_sink.h"
#include "terminal/renderer.h"
#include "terminal/terminal.h"

namespace kelvaro {

class Screen final : public ConsoleOutput {
public:
    Screen();
    ~Screen() override;
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // Whether standard output is a terminal that can show the model; where
    // it cannot, the output is a stream.
    static bool canShow(const TerminalInfo& terminal);
    // W x H is 80 x 25 on a terminal of any size, 80 x 24 on one of exactly
    // 24 rows at start; a terminal smaller than that shows a view of it.
    // Writes nothing.
    void initScreen(const TerminalInfo& terminal, ByteSink& standardOutput);
    void clearScreen() override;
    void printText(std::string_view text, Separator separator) override;
    void writeText(std::string_view text) override;
    void writeChar(std::uint8_t code) override;
    // Legend off, bottom line blank, display cursor shown at the screen
    // cursor with its shape from start-up. Only once the screen was used.
    void releaseScreen() override;
    // The terminal's own cursor shape, as it reported it at start (the style
    // n of CSI n SP q), given back at every end instead of its default.
    void setTerminalCursorStyle(int style) { renderer_->setTerminalCursorStyle(style); }
    // Where the renderer hands over what gives the terminal back after a
    // stop or an end from outside (terminal/terminal_restore.h).
    void setRestoreKeeper(RestoreKeeper* keeper) { renderer_->setRestoreKeeper(keeper); }

    // The screen cursor: line 1..H-1, column 1..W+1; on line H only after
    // endPlainLine, when nothing but the release follows.
    int line() const { return line_; }
    int column() const { return column_; }
    // The line the display cursor stands on, which a shorter terminal's view
    // follows: the screen cursor's, or after the system's console output
    // (the report, the key pause) with the cursor hidden, that output's.
    int displayCursorLine() const { return frame().cursorLine; }
    void setCursor(int line, int column);
    // The new-line step alone: column 1, next line or a scroll on line H-1.
    void newLineStep();

    int width() const { return width_; }
    int height() const { return height_; }
    std::uint8_t cell(int line, int column) const;

    // The display cursor: shown while an answer is awaited, hidden otherwise.
    void showCursor(CursorShape shape);
    void hideCursor();
    // The function-key legend on the bottom line.
    bool legendOn() const { return legendOn_; }
    void setLegend(bool on);
    void bell();

    void flush() override;
    // The next flush repaints the whole terminal (resized or resumed), of
    // the size given: a terminal smaller than the screen shows part of it.
    void repaint(int terminalColumns, int terminalRows) override;

    // Written from the screen cursor on, a line feed on the bottom line
    // scrolling the whole screen; after each CR LF the screen cursor goes to
    // column 1 of the next line, but stays on line H-1.
    void writePlain(std::string_view bytes) override;
    void endPlainLine() override;

private:
    void put(std::uint8_t code);
    void scrollUp(int regionBottom);
    void placementCheck(std::size_t length);
    void drawBottomLine();
    void plainLineFeed();
    void plainWrap();
    // A line's cells, to be changed: the line is marked for the renderer.
    std::uint8_t* row(int line)
    {
        changedLines_[static_cast<std::size_t>(line - 1)] = 1;
        return &cells_[static_cast<std::size_t>(line - 1) * width_];
    }
    Frame frame() const;
    // The terminal brought up to date, and the marks of changed lines cleared.
    void update();

    int width_ = 80;
    int height_ = 25;
    std::vector<std::uint8_t> cells_;
    // One per line: a cell of it changed since the last update. The renderer
    // compares only these lines with what the terminal shows.
    std::vector<std::uint8_t> changedLines_;
    int line_ = 1;
    int column_ = 1;
    bool used_ = false;
    bool released_ = false;
    bool legendOn_ = false;
    bool cursorVisible_ = false;
    CursorShape cursorShape_ = CursorShape::underline;
    // Plain console output keeps its own position, which starts at the
    // screen cursor; line 0 means it has not started yet.
    int plainLine_ = 0;
    int plainColumn_ = 1;

    std::unique_ptr<Renderer> renderer_;
};

}  // namespace kelvaro
