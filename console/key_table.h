#pragma once
// What each key does in line entry: a character to enter, an editing
// function, a refused key (the bell) or an ignored one, and which functions
// switch insert mode off before they act.
#include "platform/key.h"

namespace kelvaro {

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
    none,  // Ctrl+J: only switches insert mode off
    refuse,
    ignore,
    endOfInput,
    terminalGone,
};

EditAction editActionOf(Key key);

// The functions that the key table marks "switched off": insert mode goes
// off before they act.
bool switchesInsertOff(EditAction action);

}  // namespace kelvaro
