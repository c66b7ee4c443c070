#pragma once
// The keys of the PC keyboard that line entry knows, as one enum: a key that
// delivers a character is its code-page-437 code (0 to 255); every other key
// is a named value beyond 255. Terminals' byte sequences are mapped onto these
// by the key decoder, so the line editor switches over meaning, never over
// escape sequences.

namespace kelvaro {

enum Key : int {
    // 0..255: a character code. 8 is Backspace, 9 Tab, 13 Enter, 27 Esc, 3 Ctrl+C.
    keyUp = 256,
    keyDown,
    keyLeft,
    keyRight,
    keyHome,
    keyEnd,
    keyPageUp,
    keyPageDown,
    keyInsert,
    keyDelete,
    keyCtrlLeft,
    keyCtrlRight,
    keyCtrlHome,
    keyCtrlEnd,
    keyCtrlPageUp,
    keyCtrlPageDown,
    keyShiftTab,
    keyCtrl2,  // Ctrl+2 (Ctrl+@, Ctrl+Space): the terminal sends NUL
    keyF1,     // F1..F12 without Shift, Ctrl or Alt: keyF1 + (n - 1)
    keyF12 = keyF1 + 11,
    keyModifiedFunction,  // a function key pressed with Shift, Ctrl or Alt
    keyAltRefused,        // Alt+letter, Alt+digit, Alt+- and Alt+=
    keyUnmappable,        // a typed character that code page 437 lacks
    keyIgnored,           // a known or unknown sequence that means nothing here
    keyEndOfInput,        // redirected standard input has no more bytes
    keyTerminalGone,      // the terminal hung up or can no longer be read
};

constexpr bool isCharacterKey(int key) { return key >= 0 && key <= 255; }

}  // namespace kelvaro
