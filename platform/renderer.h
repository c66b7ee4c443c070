#pragma once
// Brings a terminal up to date with the screen model. The model is the truth;
// the renderer keeps a copy of what the terminal shows and sends only the
// differences, in one write per update.
#include <cstdint>
#include <string>

#include "platform/byte_sink.h"

namespace kelvaro {

enum class CursorShape { underline, lowerHalfBlock, terminalDefault };

// One picture of the model: width * height cell codes, row-major, and the
// display cursor. Lines and columns count from 1.
struct Frame {
    int width = 80;
    int height = 25;
    const std::uint8_t* cells = nullptr;
    int cursorLine = 1;
    int cursorColumn = 1;
    bool cursorVisible = false;
    CursorShape cursorShape = CursorShape::terminalDefault;
};

class Renderer {
public:
    // utf8: show each code as its code-page-437 glyph; otherwise 32..126 as
    // themselves and the rest as '?'.
    Renderer(ByteSink& terminal, int width, int height, bool utf8);

    // Lines 1..regionBottom of the model scrolled up by one (regionBottom is
    // H - 1 for the text window, H for the whole screen). Must be told at the
    // moment it happens, so the terminal can scroll too instead of repainting.
    void noteScroll(int regionBottom);
    // The first update also blanks the terminal outside the model's cells.
    void update(const Frame& frame);
    // The next update repaints everything (a resized or resumed terminal).
    void invalidate();
    // Queued for the next update: the bell.
    void bell();
    // At exit: scroll region reset, cursor shown at the frame's cursor with
    // the terminal's default shape; written at once.
    void release(const Frame& frame);

private:
    // The renderer's own state is its implementer's; see renderer.cpp.
    struct State;
    ByteSink& terminal_;
    int width_, height_;
    bool utf8_;
    std::string pending_;
    std::basic_string<std::uint8_t> shown_;
    bool shownValid_ = false;
    bool firstUpdate_ = true;
    int shownCursorLine_ = 0, shownCursorColumn_ = 0;
    bool shownCursorVisible_ = true;
    CursorShape shownShape_ = CursorShape::terminalDefault;
};

}  // namespace kelvaro
