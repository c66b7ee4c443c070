// Keys typed one at a time into line entry on a pseudo-terminal, as a user
// types them: each key is written to the terminal by the keyboard's wake
// hook, which runs just before line entry waits for a key, once the screen
// has been brought up to date. The screen (the title screen's first lines,
// then "? ") goes to a sink that counts its bytes.
//
//   typed_key_driver CHARACTERS LEFTS
//
// types CHARACTERS printable characters at the end of the answer, then LEFTS
// Left arrows (at most CHARACTERS), then Enter; and prints the bytes the
// screen received for each kind of key. bench/typed_key_instructions.sh runs
// it under callgrind and strace to count instructions and polls per key.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "console/line_editor.h"
#include "terminal/byte_sink.h"
#include "host/posix/terminal_keyboard.h"

namespace {

using namespace kelvaro;

class CountingSink final : public ByteSink {
public:
    void write(std::string_view bytes) override { count += bytes.size(); }
    std::size_t count = 0;
};

struct Typed {
    std::size_t keys = 0;
    std::size_t bytes = 0;
};

int openTerminal(int& master)
{
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return -1;
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    termios raw;
    if (slave < 0 || ::tcgetattr(slave, &raw) != 0) return -1;
    // The keys as the program's raw mode takes them: unbuffered, unechoed.
    ::cfmakeraw(&raw);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    return ::tcsetattr(slave, TCSANOW, &raw) == 0 ? slave : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) return 2;
    const int characters = std::atoi(argv[1]);
    const int lefts = std::atoi(argv[2]);
    if (characters < 0 || characters > 255 || lefts < 0 || lefts > characters) return 2;
    int master = -1;
    const int slave = openTerminal(master);
    if (slave < 0) {
        std::perror("typed_key_driver: pseudo-terminal");
        return 1;
    }

    TerminalInfo info;
    info.stdinIsTerminal = info.stdoutIsTerminal = info.canPositionCursor = true;
    info.columns = 80;
    info.rows = 25;
    CountingSink screenBytes;
    Screen screen;
    screen.initScreen(info, screenBytes);
    screen.clearScreen();
    screen.printText("Stock comparison", Separator::endOfLine);
    screen.printText("", Separator::endOfLine);
    screen.printText("Name or symbol of the stock", Separator::endOfLine);
    screen.writeText("? ");
    screen.flush();

    // What is typed, in order, and which tally each key's screen bytes go to.
    std::string keys;
    for (int i = 0; i < characters; ++i) keys += static_cast<char>('a' + i % 26);
    std::string left = "\x1b[D";
    Typed printable, leftArrow;
    int next = 0;
    Typed* previous = nullptr;
    std::size_t bytesBefore = 0;
    TerminalKeyboard keyboard(slave, false);
    keyboard.setWakeHook([&] {
        // The screen is up to date with the key before: its bytes are in.
        if (previous != nullptr) {
            previous->bytes += screenBytes.count - bytesBefore;
            ++previous->keys;
        }
        bytesBefore = screenBytes.count;
        std::string_view key;
        if (next < characters) {
            key = std::string_view(&keys[static_cast<std::size_t>(next)], 1);
            previous = &printable;
        } else if (next < characters + lefts) {
            key = left;
            previous = &leftArrow;
        } else {
            key = "\r";
            previous = nullptr;
        }
        ++next;
        if (::write(master, key.data(), key.size()) != static_cast<ssize_t>(key.size())) std::abort();
    });
    Console console{screen, keyboard};
    AnswerLine answer;
    const std::string_view typed = editAnswerLine(console, answer);
    if (typed.size() != static_cast<std::size_t>(characters)) return 1;

    auto perKey = [](const Typed& typed) {
        return typed.keys == 0 ? 0.0 : static_cast<double>(typed.bytes) / static_cast<double>(typed.keys);
    };
    std::printf("printable keys %zu, screen bytes %zu, per key %.2f\n", printable.keys, printable.bytes,
                perKey(printable));
    std::printf("Left arrows %zu, screen bytes %zu, per key %.2f\n", leftArrow.keys, leftArrow.bytes,
                perKey(leftArrow));
    return 0;
}
