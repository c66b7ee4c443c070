#pragma once
// Ends and pauses that come from outside the program: a terminal left raw
// and without a cursor would leave the user's shell unusable, so every one of
// them gives the terminal back first.
#include <cstddef>
#include <string_view>

#include "terminal/terminal_restore.h"

namespace kelvaro {

// terminalFd: the terminal whose settings restoreModes and retakeModes
// change (the keyboard's), else the one the screen is drawn on, or -1; it
// tells whether the program is in the foreground. displayFd: the terminal
// the screen is drawn on, or -1. restoreModes puts back the settings found
// at start, retakeModes takes the program's own again; both must be
// async-signal-safe.
struct SignalSetup {
    int terminalFd = -1;
    int displayFd = -1;
    void (*restoreModes)() = nullptr;
    void (*retakeModes)() = nullptr;
};

// Installed before the terminal is taken, so that no moment of the run
// leaves it raw. A signal ignored when the program started stays ignored
// (SIGHUP under nohup, SIGINT and SIGQUIT in a background job of a script),
// and one handled already by a tool loaded with the program (a profiler's
// SIGPROF) keeps its handler, except the faults below.
// - Every signal whose default ends the program (SIGTERM, SIGHUP, SIGPIPE
//   once the reader of the output has gone, SIGUSR1, SIGXFSZ, the real-time
//   signals ...) gives the terminal back and ends the program by the same
//   signal. So do the faults (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT,
//   SIGTRAP, SIGSYS) even when ignored: the kernel ends the program by them
//   all the same.
// - SIGTSTP, SIGTTIN and SIGTTOU give the terminal back and stop the program
//   by the same signal; continued (SIGCONT) in the foreground the program
//   takes the terminal again and repaints; continued in the background it
//   stops again (SIGTTOU) and waits to be brought to the foreground, leaving
//   the terminal to the shell.
// - SIGCONT after SIGSTOP, which cannot be caught, takes the terminal again
//   and repaints in the same way; while stopped by SIGSTOP the terminal
//   stays as the program had it.
// - SIGWINCH asks for a repaint. SIGKILL cannot be caught.
// Giving the terminal back: its settings as found, then the display's
// restore (setTerminalRestore). A terminal that takes no output (stalled)
// gets a short while for the restore, then the program goes on without it.
// Throws HandlersNotInstalled when a signal's handler cannot be set, or how
// the program was started with it cannot be found out.
void installSignalHandlers(const SignalSetup& setup);

// A signal that would end or stop the program has no handler: it would
// leave the terminal raw. error is the system's errno.
struct HandlersNotInstalled {
    int error = 0;
};

// setTerminalRestore keeps at most maxTerminalRestore bytes
// (terminal/terminal_restore.h).

// What the display must get back if a stop or an end from outside comes now
// (the display's owner knows what it changed: the scroll region, the
// cursor's place, shape and visibility). A handler writes the bytes last
// handed over to the display as they are; bytes beyond maxTerminalRestore
// are dropped. The owner hands them over again whenever they change, before
// it sends the display the change. Not for signal handlers.
void setTerminalRestore(std::string_view bytes);

// At the program's end, when the display's last update could not be
// written (a write to it failed, then or before): the restore last handed
// over, written once more as a handler writes it, within the same time
// budget, so that the scroll region and the cursor are given back all the
// same. Nothing when nothing was drawn. Call it after
// stopRetakingTheTerminal, so that no handler writes at the same time.
void writeTerminalRestoreOnceMore();

// The renderer's restore, handed to the handlers as it changes.
class SignalRestoreKeeper final : public RestoreKeeper {
public:
    void keep(std::string_view restore) override { setTerminalRestore(restore); }
};

// Just before the final restore at the program's end: from here on no
// handler takes the terminal again or writes to the display (a handler may
// still put the settings found at start back, which the final restore does
// as well).
void stopRetakingTheTerminal();

// True once after each resume or resize: the terminal must be repainted.
bool takeRepaintRequest();

// Readable from the moment a repaint is asked for until drained (it never
// blocks): a wait for a key watches it beside the keyboard, so that a request
// that came just after the last look still ends the wait. Drain it before
// looking at the request. -1 before installSignalHandlers. Never one of 0, 1
// and 2.
int repaintWakeFd();

}  // namespace kelvaro
