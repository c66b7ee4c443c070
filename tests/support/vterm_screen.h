#pragma once
// A terminal emulator in memory (libvterm): feed it what a program writes to
// its terminal, then read back what a user would see. Lines and columns count
// from 1, as on the PC screen.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace kelvaro::test {

// The display cursor's shape as the terminal draws it (DECSCUSR).
enum class TerminalCursorShape { block, underline, bar };

class VtermScreen {
public:
    VtermScreen(int columns, int rows);
    ~VtermScreen();
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    // Bytes from the program, as its terminal receives them.
    void feed(std::string_view bytes);
    // Where the terminal's answers to queries (cursor position report, device
    // attributes) go; without one they are dropped.
    void onAnswer(std::function<void(std::string_view)> answer) { answer_ = std::move(answer); }

    int columns() const { return columns_; }
    int rows() const { return rows_; }
    void resize(int columns, int rows);

    // One cell as UTF-8; " " for a cell that holds nothing.
    std::string cell(int line, int column) const;
    // The first character of a cell as a code point (32 for an empty cell).
    char32_t codePoint(int line, int column) const;
    // A whole line; trailing blanks dropped unless keepTrailingBlanks.
    std::string row(int line, bool keepTrailingBlanks = false) const;
    // Every line, trailing blanks dropped, each followed by '\n': for messages.
    std::string text() const;

    // The display cursor, 1-based. In the pending-wrap state after writing
    // the last column the cursor is reported on that last column.
    int cursorLine() const;
    int cursorColumn() const;
    bool cursorVisible() const { return cursorVisible_; }
    TerminalCursorShape cursorShape() const { return cursorShape_; }
    bool cursorBlinking() const { return cursorBlink_; }
    // Whether the program switched to the alternate screen at some time.
    bool usedAlternateScreen() const { return usedAltScreen_; }
    int bellCount() const { return bells_; }
    // Lines that scrolled off the top of the screen, oldest first, trimmed.
    const std::vector<std::string>& scrolledOff() const { return scrolledOff_; }
    // True when any cell shows a colour other than the default ones, or any
    // of bold, underline, italic, blink, reverse, strike.
    bool anyCellAttributes() const;

private:
    friend struct VtermCallbacks;

    VTerm* vt_;
    VTermScreen* screen_;
    int columns_, rows_;
    bool cursorVisible_ = true;
    bool cursorBlink_ = true;
    bool usedAltScreen_ = false;
    TerminalCursorShape cursorShape_ = TerminalCursorShape::block;
    int bells_ = 0;
    std::vector<std::string> scrolledOff_;
    std::function<void(std::string_view)> answer_;
    std::string partial_;  // the start of a UTF-8 character whose rest is still to come
};

// The UTF-8 form of one code point.
std::string utf8(char32_t character);

}  // namespace kelvaro::test
