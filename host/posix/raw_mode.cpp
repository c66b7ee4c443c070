#include "host/posix/raw_mode.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "host/posix/system_call.h"

namespace kelvaro {
namespace {

// Globals, each one because the signal handlers restore and retake the
// terminal through it. The settings and the descriptor are written by
// enterRawMode before haveSettings is set, and only read after.
termios foundSettings;                        // a signal handler puts these back
termios rawSettings;                          // a signal handler takes these again after a stop
int terminalFd = -1;                          // the terminal a signal handler changes
volatile std::sig_atomic_t haveSettings = 0;  // a signal handler changes nothing before
volatile std::sig_atomic_t isRaw = 0;         // the terminal has rawSettings now; set by the signal handlers too

// TCSANOW, never TCSAFLUSH: keys typed ahead while the program was starting
// must stay in the input queue for the first answer. Returns 0 or the errno
// of the failure. Keeps errno as it was: a signal handler may call this.
int apply(const termios& settings)
{
    const int savedErrno = errno;
    const int result = retrying([&] { return ::tcsetattr(terminalFd, TCSANOW, &settings); });
    const int error = result == 0 ? 0 : errno;
    errno = savedErrno;
    return error;
}

termios rawFrom(const termios& found)
{
    termios raw = found;
    // ICANON: keys one at a time, not whole lines after Enter; the line
    // editor does the editing itself.
    // ECHO: the editor draws the answer; the terminal must not echo it too.
    // ISIG: Ctrl+C, Ctrl+\ and Ctrl+Z are keys, not signals: Ctrl+C must
    // reach line entry as the break, and nothing may stop the program from
    // outside line entry.
    // IEXTEN: Ctrl+V (literal next) and Ctrl+O (discard) are characters to
    // enter, not taken by the terminal.
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO | ISIG | IEXTEN);
    // IXON: Ctrl+S and Ctrl+Q are characters to enter, not flow control that
    // would freeze the output.
    // ICRNL, INLCR, IGNCR: Enter arrives as CR (13) and Ctrl+J as LF (10);
    // they are different keys (end of entry and no function).
    // ISTRIP: bytes 128 to 255 (code page characters, UTF-8) keep the 8th bit.
    // BRKINT: a break condition on a serial line must not interrupt us.
    raw.c_iflag &= ~tcflag_t(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
    // Reads never block: the keyboard waits with poll and reads what is there.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    // Output processing (OPOST, ONLCR) stays as found: the renderer sends CR
    // LF itself, so translation changes nothing of ours, while anything else
    // that writes to the terminal (a message after a crash) still looks right.
    // The line settings (c_cflag) are the connection's, not ours to change.
    return raw;
}

}  // namespace

RawModeEntered enterRawMode(int fd)
{
    RawModeEntered entered;
    // Settings found while the terminal is already ours would be our own.
    const bool findSettings = !isRaw || fd != terminalFd;
    if (findSettings) {
        termios found;
        if (retrying([&] { return ::tcgetattr(fd, &found); }) != 0) {
            entered.error = errno;
            return entered;
        }
        haveSettings = 0;
        foundSettings = found;
        rawSettings = rawFrom(found);
        terminalFd = fd;
        // A signal handler that sees haveSettings must see the settings too.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        haveSettings = 1;
    }
    entered.error = apply(rawSettings);
    entered.taken = entered.error == 0;
    isRaw = entered.taken;
    if (entered.taken && findSettings) {
        // What is waiting now was typed under the settings found.
        int waiting = 0;
        if (retrying([&] { return ::ioctl(terminalFd, FIONREAD, &waiting); }) == 0 && waiting > 0) {
            TypedBeforeRawMode& typed = entered.typedBefore;
            typed.bytes = static_cast<std::size_t>(waiting);
            typed.enterBecameLineFeed = (foundSettings.c_iflag & ICRNL) != 0 && (foundSettings.c_iflag & IGNCR) == 0 &&
                                        (foundSettings.c_lflag & ICANON) != 0;
        }
    }
    return entered;
}

void retakeRawMode()
{
    if (!haveSettings) return;
    apply(rawSettings);
    isRaw = 1;
}

int restoreTerminalMode()
{
    if (!haveSettings) return 0;
    const int error = apply(foundSettings);
    isRaw = 0;
    return error;
}

}  // namespace kelvaro
