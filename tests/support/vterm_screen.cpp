/*
 * Runs program output through libvterm and answers questions about the resulting screen. feed
 * passes the bytes in, and while libvterm parses them it calls the static functions of
 * VtermCallbacks, which reach the object through the user pointer to record modes, bells and
 * scrolled-off lines and to pass on query answers. Cell contents and the cursor position are not
 * copied here but read from libvterm at each question. Callers count lines and columns from 1 and
 * libvterm from 0, so methods that take or return a position convert.
 */
#include "support/vterm_screen.h"

#include <stdexcept>
#include <vterm.h>

namespace kelvaro::test {

std::string utf8(char32_t c)
{
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+2192, for example, becomes E2 86 92: the top 4 bits, then two groups of 6.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

namespace {

std::string textOf(const VTermScreenCell& cell)
{
    // A first character of 0 is an empty cell, and -1 is libvterm's mark for the right half of a
    // wide character; both read as a blank.
    if (cell.chars[0] == 0 || cell.chars[0] == static_cast<uint32_t>(-1)) return " ";
    std::string out;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) out += utf8(cell.chars[i]);
    return out;
}

}  // namespace

struct VtermCallbacks {
    static VtermScreen& self(void* user) { return *static_cast<VtermScreen*>(user); }

    static int setTermProp(VTermProp prop, VTermValue* value, void* user)
    {
        VtermScreen& s = self(user);
        switch (prop) {
        case VTERM_PROP_CURSORVISIBLE: s.cursorVisible_ = value->boolean; break;
        case VTERM_PROP_CURSORBLINK: s.cursorBlink_ = value->boolean; break;
        case VTERM_PROP_ALTSCREEN:
            if (value->boolean) s.usedAltScreen_ = true;
            break;
        case VTERM_PROP_CURSORSHAPE:
            s.cursorShape_ = value->number == VTERM_PROP_CURSORSHAPE_UNDERLINE  ? TerminalCursorShape::underline
                             : value->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? TerminalCursorShape::bar
                                                                                : TerminalCursorShape::block;
            break;
        default: break;
        }
        return 1;
    }
    static int bell(void* user)
    {
        ++self(user).bells_;
        return 1;
    }
    static int pushLine(int columns, const VTermScreenCell* cells, void* user)
    {
        std::string line;
        for (int i = 0; i < columns; ++i) {
            // The cell after a two-column character is its right half; textOf would turn it into a
            // blank that the line never had.
            if (i > 0 && cells[i - 1].width == 2) continue;
            line += textOf(cells[i]);
        }
        // On a line of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
        // line is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        self(user).scrolledOff_.push_back(line);
        return 1;
    }
    static void output(const char* bytes, size_t length, void* user)
    {
        VtermScreen& s = self(user);
        if (s.answer_) s.answer_(std::string_view(bytes, length));
    }
};

namespace {
// The entries are matched by position, so their order must follow libvterm's struct. libvterm
// keeps a pointer to the table, which therefore has to outlive every screen.
const VTermScreenCallbacks screenCallbacks = {
    nullptr,                      // damage
    nullptr,                      // moverect
    nullptr,                      // movecursor
    VtermCallbacks::setTermProp,  // settermprop
    VtermCallbacks::bell,         // bell
    nullptr,                      // resize
    VtermCallbacks::pushLine,     // sb_pushline
    nullptr,                      // sb_popline
};
}  // namespace

VtermScreen::VtermScreen(int columns, int rows) : columns_(columns), rows_(rows)
{
    vt_ = vterm_new(rows, columns);
    if (vt_ == nullptr) throw std::runtime_error("vterm_new failed");
    vterm_set_utf8(vt_, 1);
    // libvterm keeps this pointer, so the object must stay at its address; the deleted copy
    // operations rule out moves as well.
    vterm_output_set_callback(vt_, VtermCallbacks::output, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &screenCallbacks, this);
    // The alternate screen is kept apart so that a program using it is seen
    // to lose its picture when it leaves it, as on a real terminal.
    vterm_screen_enable_altscreen(screen_, 1);
    // The reset comes after the callbacks are in place, so the cursor properties it sets reach the
    // members.
    vterm_screen_reset(screen_, 1);
}

// Frees the screen as well, which belongs to vt_.
VtermScreen::~VtermScreen() { vterm_free(vt_); }

void VtermScreen::feed(std::string_view bytes)
{
    // libvterm can misread a UTF-8 character split between two writes (a
    // lead byte at the end of one, the rest at the start of the next), so an
    // unfinished character at the end waits for the rest.
    std::string data = partial_;
    data.append(bytes);
    partial_.clear();
    std::size_t complete = data.size();
    // Looking back three bytes is enough, since an unfinished character has at most three of its
    // four. For 61 E2 86 the scan passes 86, finds at back = 2 that E2 needs 3 bytes, and sets
    // complete to 1: 61 is written now and E2 86 is kept.
    for (std::size_t back = 1; back <= 3 && back <= data.size(); ++back) {
        const auto byte = static_cast<unsigned char>(data[data.size() - back]);
        if ((byte & 0xc0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 1;
        if (length > back) complete = data.size() - back;
        break;
    }
    partial_ = data.substr(complete);
    if (complete == 0) return;
    vterm_input_write(vt_, data.data(), complete);
    vterm_screen_flush_damage(screen_);
}

void VtermScreen::resize(int columns, int rows)
{
    // row, text and anyCellAttributes take their bounds from these two, so they must change
    // together with libvterm's size.
    columns_ = columns;
    rows_ = rows;
    vterm_set_size(vt_, rows, columns);
    vterm_screen_flush_damage(screen_);
}

std::string VtermScreen::cell(int line, int column) const
{
    VTermScreenCell c;
    // A position outside the screen makes the call return 0 and reads as a blank.
    if (!vterm_screen_get_cell(screen_, VTermPos{line - 1, column - 1}, &c)) return " ";
    return textOf(c);
}

char32_t VtermScreen::codePoint(int line, int column) const
{
    VTermScreenCell c;
    if (!vterm_screen_get_cell(screen_, VTermPos{line - 1, column - 1}, &c)) return U' ';
    if (c.chars[0] == 0 || c.chars[0] == static_cast<uint32_t>(-1)) return U' ';
    return c.chars[0];
}

std::string VtermScreen::row(int line, bool keepTrailingBlanks) const
{
    std::string out;
    for (int column = 1; column <= columns_; ++column) {
        VTermScreenCell c;
        if (!vterm_screen_get_cell(screen_, VTermPos{line - 1, column - 1}, &c)) break;
        out += textOf(c);
        if (c.width == 2) ++column;  // the right half of a wide character
    }
    if (!keepTrailingBlanks) out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

std::string VtermScreen::text() const
{
    std::string out;
    for (int line = 1; line <= rows_; ++line) out += row(line) + "\n";
    return out;
}

int VtermScreen::cursorLine() const
{
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

int VtermScreen::cursorColumn() const
{
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}

bool VtermScreen::anyCellAttributes() const
{
    for (int line = 0; line < rows_; ++line)
        for (int column = 0; column < columns_; ++column) {
            VTermScreenCell c;
            if (!vterm_screen_get_cell(screen_, VTermPos{line, column}, &c)) continue;
            const VTermScreenCellAttrs& a = c.attrs;
            if (a.bold || a.underline || a.italic || a.blink || a.reverse || a.strike) return true;
            // Tests how the colour was chosen, not its value: an explicit colour that looks like
            // the default still counts, and so does one on a blank cell.
            if (!VTERM_COLOR_IS_DEFAULT_FG(&c.fg) || !VTERM_COLOR_IS_DEFAULT_BG(&c.bg)) return true;
        }
    return false;
}

}  // namespace kelvaro::test
