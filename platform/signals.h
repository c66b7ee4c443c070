#pragma once
// Ends and pauses that come from outside the program: a terminal left raw
// and without a cursor would leave the user's shell unusable, so every one of
// them gives the terminal back first.

namespace kelvaro {

// displayFd: the terminal the screen is drawn on, or -1. restoreModes and
// retakeModes put back the settings found at start and take the program's
// own again; both must be async-signal-safe.
struct SignalSetup {
    int displayFd = -1;
    void (*restoreModes)() = nullptr;
    void (*retakeModes)() = nullptr;
};

// SIGTERM, SIGHUP, SIGQUIT, SIGINT and the crash signals restore the terminal
// and end the program by the same signal; SIGTSTP gives the terminal back
// before stopping and SIGCONT takes it again; SIGWINCH asks for a repaint.
// SIGPIPE is ignored: a closed pipe never ends the program.
void installSignalHandlers(const SignalSetup& setup);

// True once after each resume or resize: the terminal must be repainted.
bool takeRepaintRequest();

// Readable from the moment a repaint is asked for until drained: a wait for a
// key watches it beside the keyboard, so that a request that came just after
// the last look still ends the wait. Drain it before looking at the request.
// -1 before installSignalHandlers.
int repaintWakeFd();
void drainRepaintWake();

}  // namespace kelvaro
