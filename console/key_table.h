#pragma once
// What each key does in line entry: a character to enter, an editing
// function, a refused key (the bell) or an ignored one, and which functions
// switch insert mode off before they act.
#include <cstddef>
#include <string_view>

#include "terminal/key.h"

namespace kelvaro {

// The code that line entry drops without a trace.
inline constexpr int droppedCode = 253;

enum class EditAction {
    enterCharacter,
    drop,
    endOfEntry,
    breakEntry,
    deleteLeft,
    deleteAtCursor,
    tab,
    toggleInsert,
    toggleLegend,
    cursorLeft,
    cursorRight,
    startOfAnswer,
    endOfAnswer,
    wordLeft,
    wordRight,
    eraseToEnd,
    eraseAnswer,
    insertOff,  // Ctrl+J: switches insert mode off, nothing else
    refuse,
    ignore,
    endOfInput,
    terminalGone,
};

// Any key but a printable character.
EditAction editActionOfOther(Key key);

// Called for every key typed; a printable character, the common case, is
// answered without a call (10,000 batch passes: 101.5 M instructions this
// way, 103.7 M with a call for every key).
inline EditAction editActionOf(Key key)
{
    return key >= 32 && isCharacterKey(key) && key != droppedCode ? EditAction::enterCharacter : editActionOfOther(key);
}

// The functions that the key table marks "switched off": insert mode goes
// off before they act.
bool switchesInsertOff(EditAction action);

// How many bytes of redirected input, from the first, are characters that
// editActionOf enters as they stand: codes 32 to 255 but the dropped one.
// A run of them ends at a control code, a line end included, or at 253.
std::size_t plainCharacterRun(std::string_view bytes);

}  // namespace kelvaro
