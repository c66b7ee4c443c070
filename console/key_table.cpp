#include "console/key_table.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace kelvaro {
namespace {

// The control characters, Ctrl+@ to Ctrl+_, as the PC's line entry takes them.
constexpr EditAction controlActions[32] = {
    EditAction::refuse,          // 0: the code Ctrl+2 delivers (a NUL byte of redirected input)
    EditAction::enterCharacter,  // 1 Ctrl+A
    EditAction::wordLeft,        // 2 Ctrl+B
    EditAction::breakEntry,      // 3 Ctrl+C
    EditAction::enterCharacter,  // 4 Ctrl+D
    EditAction::eraseToEnd,      // 5 Ctrl+E
    EditAction::wordRight,       // 6 Ctrl+F
    EditAction::refuse,          // 7 Ctrl+G
    EditAction::deleteLeft,      // 8 Backspace, Ctrl+H
    EditAction::tab,             // 9 Tab, Ctrl+I
    EditAction::insertOff,       // 10 Ctrl+J
    EditAction::startOfAnswer,   // 11 Ctrl+K
    EditAction::refuse,          // 12 Ctrl+L
    EditAction::endOfEntry,      // 13 Enter, Ctrl+M
    EditAction::endOfAnswer,     // 14 Ctrl+N
    EditAction::enterCharacter,  // 15 Ctrl+O
    EditAction::enterCharacter,  // 16 Ctrl+P
    EditAction::enterCharacter,  // 17 Ctrl+Q
    EditAction::toggleInsert,    // 18 Ctrl+R
    EditAction::enterCharacter,  // 19 Ctrl+S
    EditAction::toggleLegend,    // 20 Ctrl+T
    EditAction::eraseAnswer,     // 21 Ctrl+U
    EditAction::enterCharacter,  // 22 Ctrl+V
    EditAction::enterCharacter,  // 23 Ctrl+W
    EditAction::enterCharacter,  // 24 Ctrl+X
    EditAction::enterCharacter,  // 25 Ctrl+Y
    EditAction::enterCharacter,  // 26 Ctrl+Z
    EditAction::eraseAnswer,     // 27 Esc
    EditAction::cursorRight,     // 28 Ctrl+Backslash
    EditAction::cursorLeft,      // 29 Ctrl+]
    EditAction::refuse,          // 30 Ctrl+^
    EditAction::refuse,          // 31 Ctrl+_
};

}  // namespace

EditAction editActionOfOther(Key key)
{
    if (key >= 0 && key < 32) return controlActions[key];
    if (key == droppedCode) return EditAction::drop;
    if (key >= keyF1 && key <= keyF12) return EditAction::ignore;
    switch (key) {
    case keyLeft: return EditAction::cursorLeft;
    case keyRight: return EditAction::cursorRight;
    case keyHome: return EditAction::startOfAnswer;
    case keyEnd: return EditAction::endOfAnswer;
    case keyInsert: return EditAction::toggleInsert;
    case keyDelete: return EditAction::deleteAtCursor;
    case keyCtrlLeft: return EditAction::wordLeft;
    case keyCtrlRight: return EditAction::wordRight;
    case keyCtrlEnd: return EditAction::eraseToEnd;
    case keyUp:
    case keyDown:
    case keyPageUp:
    case keyPageDown:
    case keyCtrlHome:
    case keyCtrlPageUp:
    case keyCtrlPageDown:
    case keyShiftTab:
    case keyCtrl2:
    case keyModifiedFunction:
    case keyAltRefused:
    case keyUnmappable: return EditAction::refuse;
    case keyEndOfInput: return EditAction::endOfInput;
    case keyTerminalGone: return EditAction::terminalGone;
    default: return EditAction::ignore;  // keyIgnored, and anything unknown
    }
}

bool switchesInsertOff(EditAction action)
{
    switch (action) {
    case EditAction::endOfEntry:
    case EditAction::breakEntry:
    case EditAction::cursorLeft:
    case EditAction::cursorRight:
    case EditAction::startOfAnswer:
    case EditAction::endOfAnswer:
    case EditAction::wordLeft:
    case EditAction::wordRight:
    case EditAction::eraseToEnd:
    case EditAction::eraseAnswer:
    case EditAction::insertOff: return true;
    default: return false;
    }
}

// A line of 100 MB is refused at the speed of reading it: eight bytes are
// looked at together while none of them ends the run.
std::size_t plainCharacterRun(std::string_view bytes)
{
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highBits = 0x8080808080808080;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + at, 8);
        // A byte below 32 (the borrow of subtracting 32 reaches its top bit
        // only then, or from a lower byte that already is one), or a byte
        // that is 253 (0 after the exclusive or).
        const std::uint64_t dropped = word ^ (ones * droppedCode);
        const std::uint64_t ends = (((word - ones * 32) & ~word) | ((dropped - ones) & ~dropped)) & highBits;
        if (ends == 0) continue;
        // A borrow marks bytes above the first that ends the run, never one
        // below it: in memory order, the lowest mark is the end.
        if constexpr (std::endian::native == std::endian::little) return at + std::countr_zero(ends) / 8;
        break;
    }
    while (at < size && data[at] >= 32 && data[at] != droppedCode) ++at;
    return at;
}

}  // namespace kelvaro
