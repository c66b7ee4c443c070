#pragma once
// What the program finds about its standard input and output at start.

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
    // Where the size of the terminal that shows the screen can be read again
    // after a resize (standard output when it is a terminal); -1: nowhere.
    int screenFd = -1;
};

// A standard handle is a terminal whose settings cannot be read or set, or
// cannot even be asked whether it is a terminal: the program cannot work
// with it. error is the system's errno.
struct TerminalUnusable {
    int error = 0;
    // The standard handle whose question failed, which is then not known to
    // be a terminal; -1 for a terminal known to be one.
    int unknownHandle = -1;
};

// Throws TerminalUnusable, naming the handle, when standard input or output
// cannot be asked whether it is a terminal (the question fails other than
// with "no terminal").
TerminalInfo probeTerminal();

// Reads the size of the terminal on fd; false when it cannot be read.
bool readTerminalSize(int fd, int& columns, int& rows);

}  // namespace kelvaro
