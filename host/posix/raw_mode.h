#pragma once
#include <cstddef>
// The terminal as the PC's keyboard: every key reaches line entry as it is
// pressed, unechoed, with no key taken by the terminal for itself. The
// settings found at start are kept, so that every end of the program can put
// them back exactly.

namespace kelvaro {

// The keys typed before raw input began went through the terminal's own line
// editing, which turned their Enter into a line feed (ICRNL). How many bytes
// were waiting then, and whether such a line feed is really an Enter.
struct TypedBeforeRawMode {
    std::size_t bytes = 0;
    bool enterBecameLineFeed = false;
};

// Whether the terminal is raw now, and what was typed under the settings
// found (nothing when the terminal was raw already).
struct RawModeEntered {
    bool taken = false;
    int error = 0;  // why not: the errno of the failed call (ENOTTY for no terminal)
    TypedBeforeRawMode typedBefore;
    explicit operator bool() const { return taken; }
};

// Saves the settings of the terminal on fd and switches it to raw input. A
// second call while the terminal is raw keeps what was found at first; after
// restoreTerminalMode the settings are found anew. Keys typed before are
// kept. Not taken when fd is no terminal or its settings cannot be changed.
RawModeEntered enterRawMode(int fd);

// Switches the terminal to raw input again, after the program was stopped and
// continued (SIGCONT) in the foreground and the shell has put its own
// settings back. Async-signal-safe. Nothing happens before enterRawMode has
// saved the settings it found.
void retakeRawMode();

// Puts back exactly the settings found by enterRawMode. Async-signal-safe:
// only tcsetattr on data saved before; may be called any number of times,
// from anywhere, also before enterRawMode (then it does nothing). Returns 0,
// or the errno of the failure: the terminal may then be left raw.
int restoreTerminalMode();

}  // namespace kelvaro
