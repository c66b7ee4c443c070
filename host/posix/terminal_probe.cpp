#include "host/posix/terminal_probe.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "host/posix/system_call.h"

namespace kelvaro {
namespace {

bool containsIgnoringCase(std::string_view text, std::string_view part)
{
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < part.size() && std::tolower(static_cast<unsigned char>(text[i + k])) ==
                                      std::tolower(static_cast<unsigned char>(part[k])))
            ++k;
        if (k == part.size()) return true;
    }
    return false;
}

// The locale in force is the first of these that is set and not empty.
bool localeIsUtf8()
{
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') continue;
        return containsIgnoringCase(value, "UTF-8") || containsIgnoringCase(value, "utf8");
    }
    return false;
}

bool cursorCanBePositioned()
{
    const char* term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

// isatty, but a question that fails for another reason than "no terminal"
// is not taken for that answer: interrupted, it is asked again; failed
// (EIO from a terminal hung up), the handle is unusable, terminal or not.
bool isTerminal(int fd)
{
    termios settings;
    if (retrying([&] { return ::tcgetattr(fd, &settings); }) == 0) return true;
    // ENOTTY is the answer of a file, a pipe or another device; EINVAL that
    // of a device that knows no terminal requests; EBADF that of a closed
    // handle.
    if (errno == ENOTTY || errno == EINVAL || errno == EBADF) return false;
    throw TerminalUnusable{errno, fd};
}

bool isLinuxConsole()
{
    const char* term = std::getenv("TERM");
    if (term == nullptr) return false;
    const std::string_view name(term);
    return name == "linux" || name.starts_with("linux-");
}

KeyDialect keyDialect()
{
    const char* term = std::getenv("TERM");
    if (term == nullptr) return KeyDialect::common;
    const std::string_view name(term);
    for (std::string_view st : {"st", "stterm"})
        if (name == st || (name.starts_with(st) && name.substr(st.size()).starts_with('-'))) return KeyDialect::st;
    if (name == "xterm-hp") return KeyDialect::xtermHp;
    return KeyDialect::common;
}

}  // namespace

bool readTerminalSize(int fd, int& columns, int& rows)
{
    winsize size{};
    if (retrying([&] { return ::ioctl(fd, TIOCGWINSZ, &size); }) != 0 || size.ws_col == 0 || size.ws_row == 0)
        return false;
    columns = size.ws_col;
    rows = size.ws_row;
    return true;
}

TerminalInfo probeTerminal()
{
    TerminalInfo info;
    info.stdinIsTerminal = isTerminal(STDIN_FILENO);
    info.stdoutIsTerminal = isTerminal(STDOUT_FILENO);
    info.canPositionCursor = cursorCanBePositioned();
    info.utf8 = localeIsUtf8();
    info.linuxConsole = isLinuxConsole();
    info.keyDialect = keyDialect();
    if (info.stdoutIsTerminal) info.screenFd = STDOUT_FILENO;
    if (!readTerminalSize(STDOUT_FILENO, info.columns, info.rows) &&
        !readTerminalSize(STDIN_FILENO, info.columns, info.rows)) {
        const int tty = retrying([] { return ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC); });
        if (tty >= 0) {
            readTerminalSize(tty, info.columns, info.rows);
            ::close(tty);
        }
    }
    return info;
}

}  // namespace kelvaro
