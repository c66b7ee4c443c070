#pragma once
// Every control the program sends to a terminal, named once: ECMA-48 / VT100
// sequences that every current terminal knows (no terminfo), the cursor
// shapes of the xterm family and of the Linux console, and the C0 controls
// that move the cursor or ring the bell. Whoever sends one uses its name.
//
// The parameterised ones are built into a fixed buffer that the caller
// holds: nothing is allocated, so they may be built anywhere.
#include <algorithm>
#include <cstddef>
#include <string_view>

namespace kelvaro::control {

// C0 controls.
inline constexpr char bell = '\a';
inline constexpr char backspace = '\b';  // one column left, erasing nothing
inline constexpr std::string_view carriageReturn = "\r";
// The next line's start, whether or not the terminal turns LF into CR LF
// itself.
inline constexpr std::string_view newLine = "\r\n";

// The display cursor shown and hidden (DECTCEM).
inline constexpr std::string_view hideCursor = "\x1b[?25l";
inline constexpr std::string_view showCursor = "\x1b[?25h";

// The scroll region the whole terminal (DECSTBM without margins); it homes
// the cursor.
inline constexpr std::string_view wholeScreenRegion = "\x1b[r";
// The terminal's default colours, no attributes (SGR 0).
inline constexpr std::string_view defaultRendition = "\x1b[m";
// Cursor home, then the whole terminal erased.
inline constexpr std::string_view clearAll = "\x1b[H\x1b[2J";
// From the cursor to the end of its line (EL 0).
inline constexpr std::string_view eraseToLineEnd = "\x1b[K";
// Down one line, scrolling the region up at its bottom line (IND).
inline constexpr std::string_view index = "\x1b"
                                          "D";

// The cursor's shape, CSI n SP q (DECSCUSR): the xterm family and most
// others.
inline constexpr std::string_view blinkingBlockCursor = "\x1b[1 q";
inline constexpr std::string_view blinkingUnderlineCursor = "\x1b[3 q";
inline constexpr std::string_view terminalDefaultCursor = "\x1b[0 q";
// The Linux console drops every sequence with an intermediate byte (the
// blank above) and has its own, CSI ? n c, with the PC's shapes themselves.
inline constexpr std::string_view linuxUnderlineCursor = "\x1b[?2c";
inline constexpr std::string_view linuxLowerHalfBlockCursor = "\x1b[?4c";
inline constexpr std::string_view linuxDefaultCursor = "\x1b[?0c";

// Questions to the terminal. Its cursor's style (DECRQSS for DECSCUSR),
// answered DCS 1 $ r Ps SP q ST, or DCS 0 $ r ST by a terminal that does
// not know the question; and its primary device attributes (DA1), answered
// CSI ? ... c by every terminal, so that its answer says that no answer to
// a question before it is still to come.
inline constexpr std::string_view askCursorStyle = "\x1bP$q q\x1b\\";
inline constexpr std::string_view askDeviceAttributes = "\x1b[c";

// Bytes of a sequence built at run time, in a buffer of their own.
template <std::size_t capacity>
class Bytes {
public:
    // Past the capacity bytes are dropped; each builder below has room for
    // any int it is given.
    constexpr Bytes& operator+=(std::string_view bytes)
    {
        const std::size_t count = std::min(bytes.size(), capacity - size_);
        std::copy_n(bytes.data(), count, bytes_ + size_);
        size_ += count;
        return *this;
    }
    constexpr Bytes& operator+=(char c)
    {
        if (size_ < capacity) bytes_[size_++] = c;
        return *this;
    }
    // In decimal, without leading zeros.
    constexpr void appendNumber(unsigned n)
    {
        char digits[10]{};
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n > 0);
        while (count > 0) *this += digits[--count];
    }
    constexpr std::string_view view() const { return {bytes_, size_}; }
    constexpr operator std::string_view() const { return view(); }
    constexpr std::size_t size() const { return size_; }

private:
    char bytes_[capacity]{};
    std::size_t size_ = 0;
};

// CSI, two parameters of up to 10 digits, a separator and the final byte.
using Sequence = Bytes<24>;

namespace detail {

// Lines, columns and counts start at 1; below that is taken as 1.
constexpr unsigned atLeastOne(int n) { return static_cast<unsigned>(std::max(n, 1)); }

// CSI n final, n left out where it is 1, the default.
constexpr Sequence counted(int n, char final)
{
    Sequence s;
    s += "\x1b[";
    if (n > 1) s.appendNumber(static_cast<unsigned>(n));
    s += final;
    return s;
}

}  // namespace detail

// The cursor to a line and column, both from 1 (CUP); the parameters that
// are the default, 1, are left out.
constexpr Sequence cursorPosition(int line, int column)
{
    Sequence s;
    s += "\x1b[";
    if (line > 1 || column > 1) s.appendNumber(detail::atLeastOne(line));
    if (column > 1) {
        s += ';';
        s.appendNumber(detail::atLeastOne(column));
    }
    s += 'H';
    return s;
}

// The cursor n lines up or down, n columns right or left (CUU, CUD, CUF,
// CUB). They stop at the scroll region's margins and at the terminal's edge.
constexpr Sequence cursorUp(int n) { return detail::counted(n, 'A'); }
constexpr Sequence cursorDown(int n) { return detail::counted(n, 'B'); }
constexpr Sequence cursorForward(int n) { return detail::counted(n, 'C'); }
constexpr Sequence cursorBackward(int n) { return detail::counted(n, 'D'); }

// The cursor's style n (DECSCUSR, CSI n SP q): 0 the terminal's default,
// then a blinking and a steady block, underline and bar.
constexpr Sequence cursorStyle(int n)
{
    Sequence s;
    s += "\x1b[";
    s.appendNumber(static_cast<unsigned>(std::max(n, 0)));
    s += " q";
    return s;
}

// The scroll region lines 1..bottom (DECSTBM), with both margins: a terminal
// larger than the model scrolls the model's lines only. It homes the cursor.
constexpr Sequence scrollRegion(int bottom)
{
    Sequence s;
    s += "\x1b[1;";
    s.appendNumber(detail::atLeastOne(bottom));
    s += 'r';
    return s;
}

}  // namespace kelvaro::control
