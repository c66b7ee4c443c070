#pragma once
// What the program finds about its standard input and output at start:
// plain facts, which the host fills in (host/posix/terminal_probe.h) and the
// console and the terminal's protocol read.

namespace kelvaro {

// Whose keyboard TERM names, where terminals send the same bytes for
// different keys (the key decoder's tables say which bytes).
enum class KeyDialect {
    common,   // every terminal but these two
    st,       // TERM st, st-*, stterm, stterm-*: "ESC [ P" is Delete, not F1
    xtermHp,  // TERM xterm-hp, xterm's HP function keys: "ESC A" is Up, not Alt+A
};

struct TerminalInfo {
    bool stdinIsTerminal = false;
    bool stdoutIsTerminal = false;
    bool canPositionCursor = false;  // TERM is set, not empty and not "dumb"
    bool utf8 = false;               // the locale (LC_ALL, LC_CTYPE, LANG) says UTF-8
    // TERM is linux or linux-*: the Linux console, a PC text screen itself,
    // which sets the cursor's shape with a sequence of its own.
    bool linuxConsole = false;
    KeyDialect keyDialect = KeyDialect::common;
    int columns = 0;  // the terminal's size; 0 when it cannot be read
    int rows = 0;
    // Where the host reads the size of the terminal that shows the screen
    // again after a resize (standard output when it is a terminal); -1:
    // nowhere.
    int screenFd = -1;
};

}  // namespace kelvaro
