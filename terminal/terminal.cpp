#include "terminal/terminal.h"

#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>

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

bool isLinuxConsole()
{
    const char* term = std::getenv("TERM");
    if (term == nullptr) return false;
    const std::string_view name(term);
    return name == "linux" || name.starts_with("linux-");
}

}  // namespace

bool readTerminalSize(int fd, int& columns, int& rows)
{
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
    columns = size.ws_col;
    rows = size.ws_row;
    return true;
}

TerminalInfo probeTerminal()
{
    TerminalInfo info;
    info.stdinIsTerminal = ::isatty(STDIN_FILENO) == 1;
    info.stdoutIsTerminal = ::isatty(STDOUT_FILENO) == 1;
    info.canPositionCursor = cursorCanBePositioned();
    info.utf8 = localeIsUtf8();
    info.linuxConsole = isLinuxConsole();
    if (info.stdoutIsTerminal) info.screenFd = STDOUT_FILENO;
    if (!readTerminalSize(STDOUT_FILENO, info.columns, info.rows) &&
        !readTerminalSize(STDIN_FILENO, info.columns, info.rows)) {
        int tty = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
        if (tty >= 0) {
            readTerminalSize(tty, info.columns, info.rows);
            ::close(tty);
        }
    }
    return info;
}

}  // namespace kelvaro
