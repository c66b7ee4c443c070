#pragma once
// Finding out, at start, what the standard handles are: the facts of
// terminal/terminal.h, read from the descriptors, TERM and the locale.
#include "terminal/terminal.h"

namespace kelvaro {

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
