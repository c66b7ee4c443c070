/*
 * Runs a command inside a real tmux or GNU screen session and reads back what that multiplexer
 * shows. A launch is turned into one shell line that runs the program, records its exit status in
 * a file and then keeps the window open, so the screen and the status can still be read after the
 * program ends. Keys, resizes and captures go to the session through short-lived commands run by
 * `runTool`, and the waits poll by capturing again until a condition holds or the deadline passes.
 * Each terminal works in a private directory, which its destructor removes after ending the
 * session.
 */
#include "support/real_terminal.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kelvaro {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto pollInterval = std::chrono::milliseconds(20);

// Starts from this process's environment, drops the entries named in either list, then appends the
// new values. Dropping first matters because two entries of one name leave it to the reader which
// counts: with TERM=xterm in `set`, an inherited TERM=screen is gone, not shadowed. A name in both
// lists ends up set.
std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& set,
                                         const std::vector<std::string>& unset)
{
    std::vector<std::string> result;
    auto overridden = [&](std::string_view entry) {
        // An entry without '=' makes `find` return npos, and `substr` then takes the whole entry
        // as the name.
        std::string_view name = entry.substr(0, entry.find('='));
        for (const auto& u : unset)
            if (name == u) return true;
        for (const auto& [n, v] : set)
            if (name == n) return true;
        return false;
    };
    for (char** e = environ; *e; ++e)
        if (!overridden(*e)) result.emplace_back(*e);
    for (const auto& [n, v] : set) result.push_back(n + "=" + v);
    return result;
}

// The null-terminated array that exec and spawn expect. The pointers are borrowed from `words`, so
// the vector and its strings must stay alive and unchanged until the call that uses them.
std::vector<char*> pointers(std::vector<std::string>& words)
{
    std::vector<char*> result;
    for (auto& w : words) result.push_back(w.data());
    result.push_back(nullptr);
    return result;
}

std::string makePrivateDirectory()
{
    // `mkdtemp` overwrites the six X's in place, so this has to be a writable array and not a
    // pointer to a literal. The directory it creates is open to its owner only.
    char pattern[] = "/tmp/kelvaro-term-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// A file that can't be opened reads as an empty string, which `exitStatus` takes to mean that
// there is no status yet.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string withoutTrailingBlanks(std::string row)
{
    while (!row.empty() && (row.back() == ' ' || row.back() == '\r')) row.pop_back();
    return row;
}

// Returns exactly `height` rows, so callers can index by screen line: extra lines are dropped and
// missing ones become empty. For example, "a  \nb\n" with height 3 gives "a", "b" and "".
std::vector<std::string> splitRows(const std::string& text, int height)
{
    std::vector<std::string> rows;
    std::istringstream in(text);
    std::string row;
    while (static_cast<int>(rows.size()) < height && std::getline(in, row)) rows.push_back(withoutTrailingBlanks(row));
    rows.resize(static_cast<std::size_t>(height));
    return rows;
}

// The process id keeps test processes running side by side apart, and the counter keeps terminals
// within one process apart. Without both, two sessions could share a name and receive each other's
// commands.
std::string uniqueName(const char* kind)
{
    static std::atomic<int> counter{0};
    return std::string("kelvaro-") + kind + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

// The multiplexers are driven in a known locale so that their own output
// (capture-pane, hardcopy) is UTF-8 whatever the test runner's locale, and
// never as the child of a session of their own kind.
const std::vector<std::string> multiplexerUnset = {"TMUX", "TMUX_PANE", "STY", "WINDOW"};

// `command -v` exits with 0 when the shell finds the program. The name goes into the shell text
// unquoted, so it must be a plain word.
bool onPath(const char* program)
{
    ToolResult r = runTool({"sh", "-c", std::string("command -v ") + program});
    return r.status == 0;
}

// Talks to a tmux server of its own, reached through a unique socket name, so neither the user's
// sessions nor another test's are touched. The session is called "k", and each method is one or
// more tmux client runs against it.
class TmuxTerminal final : public RealTerminal {
public:
    explicit TmuxTerminal(const TerminalLaunch& launch)
        : RealTerminal(makePrivateDirectory()), socket_(uniqueName("tmux")), height_(launch.height)
    {
        std::string config = dir_ + "/tmux.conf";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before tmux is started to read it.
        std::ofstream(config) << "set -g status off\n"  // all 25 rows are the pane's
                              << "set -g escape-time 0\n"
                              << "set -g history-limit 100\n";
        // The session is detached, so no client's window dictates its size and -x and -y decide
        // it. `-f` takes effect here because this first command on the socket also starts the
        // server; later commands don't need it.
        ToolResult r = tmux({"-f", config, "new-session", "-d", "-x", std::to_string(launch.width), "-y",
                             std::to_string(launch.height), "-s", "k", wrappedCommand(launch)});
        if (r.status != 0) throw std::runtime_error("tmux new-session failed: " + r.output);
    }
    ~TmuxTerminal() override
    {
        tmux({"kill-server"});
        // The overload taking an error code reports a failed removal there and doesn't throw, as
        // an exception leaving a destructor would end the test process.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string name() const override { return "tmux"; }

    void type(std::string_view text) override
    {
        if (text.empty()) return;
        std::vector<std::string> args = {"send-keys", "-t", "k", "-H"};
        // Two digits and the terminating zero. With -H tmux takes each argument as a byte in hex,
        // so text such as "Enter" is typed as letters and not looked up as a key: "A\r" becomes 41
        // 0d. The loop variable is unsigned because a negative char would be widened to ffffffc3
        // and cut to "ff".
        char hex[3];
        for (unsigned char c : text) {
            std::snprintf(hex, sizeof hex, "%02x", c);
            args.emplace_back(hex);
        }
        tmux(args);
    }

    void press(TerminalKey key) override { tmux({"send-keys", "-t", "k", keyName(key)}); }

    void resize(int width, int height) override
    {
        tmux({"resize-window", "-t", "k", "-x", std::to_string(width), "-y", std::to_string(height)});
        // `capture` pads or cuts its rows to this height, so it has to follow the window.
        height_ = height;
    }

    // tmux marks a window that rang the bell, even with no client attached.
    std::optional<bool> bellRang() override
    {
        ToolResult r = tmux({"display-message", "-p", "-t", "k", "#{window_bell_flag}"});
        if (r.status != 0 || r.output.empty()) return std::nullopt;
        return r.output[0] == '1';
    }

    std::optional<std::string> modes() override
    {
        ToolResult r = tmux({"display-message", "-p", "-t", "k",
                             "cursor shown #{cursor_flag}, alternate screen #{alternate_on}, "
                             "scroll region #{scroll_region_upper}-#{scroll_region_lower}, "
                             "application cursor keys #{keypad_cursor_flag}, application keypad #{keypad_flag}, "
                             "insert #{insert_flag}, origin #{origin_flag}, wrap #{wrap_flag}"});
        if (r.status != 0) return std::nullopt;
        // Keeps the first line only. If there is no newline, `find` gives npos and the whole
        // output is kept.
        return withoutTrailingBlanks(r.output.substr(0, r.output.find('\n')));
    }

    ScreenText capture() override
    {
        ScreenText screen;
        screen.rows = splitRows(tmux({"capture-pane", "-p", "-t", "k"}).output, height_);
        std::istringstream cursor(tmux({"display-message", "-p", "-t", "k", "#{cursor_x} #{cursor_y}"}).output);
        int x = -1, y = -1;
        if (cursor >> x >> y) {
            screen.cursorColumn = x + 1;
            screen.cursorLine = y + 1;
        }
        return screen;
    }

private:
    ToolResult tmux(std::vector<std::string> args) const
    {
        // `-L` is an option of tmux itself and must come before the subcommand, hence the
        // insertion at the front.
        args.insert(args.begin(), {"tmux", "-L", socket_});
        return runTool(args, {{"LC_ALL", "C.UTF-8"}}, multiplexerUnset);
    }
    // tmux turns its key names into the bytes the window's terminal mode asks for.
    static const char* keyName(TerminalKey key)
    {
        switch (key) {
        case TerminalKey::enter: return "Enter";
        case TerminalKey::backspace: return "BSpace";
        case TerminalKey::tab: return "Tab";
        case TerminalKey::escape: return "Escape";
        case TerminalKey::ctrlC: return "C-c";
        case TerminalKey::insert: return "IC";
        case TerminalKey::del: return "DC";
        case TerminalKey::home: return "Home";
        case TerminalKey::end: return "End";
        case TerminalKey::left: return "Left";
        case TerminalKey::right: return "Right";
        case TerminalKey::up: return "Up";
        case TerminalKey::pageUp: return "PPage";
        case TerminalKey::shiftTab: return "BTab";
        case TerminalKey::f1: return "F1";
        case TerminalKey::ctrlLeft: return "C-Left";
        case TerminalKey::ctrlRight: return "C-Right";
        case TerminalKey::ctrlEnd: return "C-End";
        }
        return "";
    }
    std::string socket_;
    int height_;
};

// GNU screen sizes a detached session at 80x24 whatever its configuration
// says, so it runs attached to a pseudo-terminal of our own of the wanted
// size, whose output is read and thrown away.
class ScreenTerminal final : public RealTerminal {
public:
    explicit ScreenTerminal(const TerminalLaunch& launch)
        : RealTerminal(makePrivateDirectory()), session_(uniqueName("screen")), height_(launch.height)
    {
        socketDir_ = dir_ + "/sockets";
        mkdir(socketDir_.c_str(), 0700);  // screen refuses a socket directory others can read
        std::string config = dir_ + "/screenrc";
        // "term screen" sets TERM inside the window, which the byte sequences in `keyBytes` depend
        // on. The startup message is turned off because it would cover the window until a key is
        // pressed.
        std::ofstream(config) << "startup_message off\n"
                              << "term screen\n"
                              << "defutf8 on\n"
                              << "vbell off\n"
                              << "bell_msg \"\"\n"
                              << "hardstatus off\n"
                              << "defscrollback 0\n"
                              << "altscreen off\n";
        startAttached(launch, config);
        // A finished hardcopy proves that the session answers commands and has a window to copy,
        // so the caller can type and capture right away.
        if (!waitForCapture()) throw std::runtime_error("GNU screen did not start");
    }
    ~ScreenTerminal() override
    {
        screen({"-X", "quit"});
        auto deadline = Clock::now() + std::chrono::seconds(5);
        int status = 0;
        // With WNOHANG the result is 0 while the child still runs; once it has been reaped, or on
        // an error, the loop ends. A session that ignores the quit command is killed after five
        // seconds, so a test run can't hang here.
        while (waitpid(child_, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                kill(child_, SIGKILL);
                waitpid(child_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(pollInterval);
        }
        close(master_);
        // Destroying a `std::thread` that is still joinable terminates the process, so the reader
        // has to be joined before the members go.
        if (drain_.joinable()) drain_.join();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string name() const override { return "screen"; }

    // Every byte as an octal escape: the stuff command reads ^X and \ itself.
    void type(std::string_view text) override
    {
        if (text.empty()) return;
        std::string escaped;
        char octal[8];
        for (unsigned char c : text) {
            // Always three octal digits, so "IBM\r" is sent as \111\102\115\015. The buffer needs
            // five bytes, for the backslash, the digits and the terminating zero.
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            escaped += octal;
        }
        screen({"-p", "0", "-X", "stuff", escaped});
    }

    // The bytes screen sends its windows (TERM=screen) for these keys; keys
    // it has no name for pass on as the outer xterm sent them.
    void press(TerminalKey key) override { type(keyBytes(key)); }

    // screen keeps a character beyond Latin-1 as a font and a byte, and its
    // hardcopy writes only the byte: U+203C comes out as '<' (0x3C).
    std::string asCaptured(std::string_view text) const override
    {
        // Decodes UTF-8 and keeps the low byte of each code point. U+203C arrives as E2 80 BC: the
        // lead gives length 3 and the value 2, the next byte makes it 0x80, the last 0x203C, and
        // 0x3C is kept. Likewise é, C3 A9, becomes the single byte E9. The text is expected to be
        // valid UTF-8.
        std::string bytes;
        for (std::size_t i = 0; i < text.size();) {
            unsigned char lead = static_cast<unsigned char>(text[i]);
            int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            // The shift leaves just the payload bits of the lead byte: mask 0x1F for two bytes,
            // 0x0F for three and 0x07 for four.
            char32_t code = length == 1 ? lead : lead & (0x7F >> length);
            for (int k = 1; k < length && i + static_cast<std::size_t>(k) < text.size(); ++k)
                code = (code << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
            bytes += static_cast<char>(code & 0xFF);
            i += static_cast<std::size_t>(length);
        }
        return bytes;
    }

    // The outer terminal is ours: screen follows its size, as it follows a
    // resized terminal window.
    void resize(int width, int height) override
    {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(width);
        size.ws_row = static_cast<unsigned short>(height);
        // Both ends of a pseudo-terminal share one size, so setting it on the master is enough;
        // the kernel then sends SIGWINCH to the foreground process group.
        ioctl(master_, TIOCSWINSZ, &size);
        height_ = height;
    }

    ScreenText capture() override
    {
        ScreenText screen;
        // A hardcopy holds text only, so the cursor fields are left as they were initialised. When
        // no copy arrives, blank rows of the right number stand in, and a waiting caller simply
        // captures again.
        auto text = hardcopy();
        if (text)
            screen.rows = splitRows(*text, height_);
        else
            screen.rows.resize(static_cast<std::size_t>(height_));
        return screen;
    }

private:
    static std::string keyBytes(TerminalKey key)
    {
        // Home and End differ from the xterm sequences in `keys` of pty_session.h: here they are
        // ESC [1~ and ESC [4~, as the screen terminal type defines them.
        switch (key) {
        case TerminalKey::enter: return "\r";
        case TerminalKey::backspace: return "\x7f";
        case TerminalKey::tab: return "\t";
        case TerminalKey::escape: return "\x1b";
        case TerminalKey::ctrlC: return "\x03";
        case TerminalKey::insert: return "\x1b[2~";
        case TerminalKey::del: return "\x1b[3~";
        case TerminalKey::home: return "\x1b[1~";
        case TerminalKey::end: return "\x1b[4~";
        case TerminalKey::left: return "\x1b[D";
        case TerminalKey::right: return "\x1b[C";
        case TerminalKey::up: return "\x1b[A";
        case TerminalKey::pageUp: return "\x1b[5~";
        case TerminalKey::shiftTab: return "\x1b[Z";
        case TerminalKey::f1: return "\x1bOP";
        case TerminalKey::ctrlLeft: return "\x1b[1;5D";
        case TerminalKey::ctrlRight: return "\x1b[1;5C";
        case TerminalKey::ctrlEnd: return "\x1b[1;5F";
        }
        return "";
    }

    std::vector<std::pair<std::string, std::string>> screenEnvironment() const
    {
        // Used both for starting the session and for each later command: with another SCREENDIR a
        // command would look in the wrong place and not find the session. TERM describes the outer
        // pseudo-terminal here, not the window inside.
        return {{"SCREENDIR", socketDir_}, {"TERM", "xterm"}, {"LC_ALL", "C.UTF-8"}};
    }
    ToolResult screen(std::vector<std::string> args) const
    {
        args.insert(args.begin(), {"screen", "-S", session_});
        return runTool(args, screenEnvironment(), multiplexerUnset);
    }

    void startAttached(const TerminalLaunch& launch, const std::string& config)
    {
        // O_NOCTTY keeps the terminal from becoming the test process's own controlling terminal.
        // The slave can be opened only after `grantpt` and `unlockpt` have succeeded.
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        // `ptsname` may return a static buffer that a later call overwrites, so the name is copied
        // at once.
        std::string slave = ptsname(master_);
        winsize size{};
        size.ws_col = static_cast<unsigned short>(launch.width);
        size.ws_row = static_cast<unsigned short>(launch.height);

        std::vector<std::string> argv = {"screen", "-c",      config, "-S",
                                         session_, "/bin/sh", "-c",   wrappedCommand(launch)};
        std::vector<std::string> env = environmentWith(screenEnvironment(), multiplexerUnset);
        // Everything that allocates is prepared before the fork. In a process with several
        // threads, the child may only make async-signal-safe calls until it executes the new
        // program, since another thread could have held the allocator's lock.
        auto argvp = pointers(argv);
        auto envp = pointers(env);
        // `execve` doesn't search PATH, so the full path is looked up beforehand.
        std::string screenPath = findScreen();

        child_ = fork();
        if (child_ < 0) throw std::runtime_error("fork failed");
        if (child_ == 0) {
            // Only a session leader without a controlling terminal can acquire one, so this must
            // come before TIOCSCTTY. The size is set before the exec, so screen finds the wanted
            // size when it starts.
            setsid();
            int fd = open(slave.c_str(), O_RDWR);
            if (fd < 0) _exit(127);
            ioctl(fd, TIOCSCTTY, 0);
            ioctl(fd, TIOCSWINSZ, &size);
            dup2(fd, 0);
            dup2(fd, 1);
            dup2(fd, 2);
            // If the descriptor is itself 0, 1 or 2, it already serves as a standard stream and
            // has to stay open.
            if (fd > 2) close(fd);
            close(master_);
            execve(screenPath.c_str(), argvp.data(), envp.data());
            // `_exit` skips the exit handlers and buffered output that the child copied from the
            // test process, which would otherwise run or be written twice.
            _exit(127);
        }
        int master = master_;
        // The output has to be read although nobody wants it: once the terminal's buffer is full,
        // screen would block on writing and stop answering commands.
        drain_ = std::thread([master] {
            char buffer[4096];
            for (;;) {
                ssize_t n = read(master, buffer, sizeof buffer);
                if (n > 0) continue;
                if (n < 0 && errno == EINTR) continue;
                break;  // EIO: screen has gone
            }
        });
    }

    static std::string findScreen()
    {
        ToolResult r = runTool({"sh", "-c", "command -v screen"});
        // This strips spaces and carriage returns but not the newline that `command -v` prints,
        // which the loop below removes.
        std::string path = withoutTrailingBlanks(r.output);
        while (!path.empty() && path.back() == '\n') path.pop_back();
        return path.empty() ? "/usr/bin/screen" : path;
    }

    // hardcopy is carried out by the session after the command returns: wait
    // for a fresh file to appear and stop growing.
    std::optional<std::string> hardcopy()
    {
        // A new name for each copy, so a file left by an earlier, late request is never taken for
        // the current screen.
        std::string path = dir_ + "/hardcopy-" + std::to_string(copies_++);
        if (screen({"-p", "0", "-X", "hardcopy", path}).status != 0) return std::nullopt;
        auto deadline = Clock::now() + std::chrono::seconds(2);
        std::string text;
        while (Clock::now() < deadline) {
            if (std::filesystem::exists(path)) {
                std::string again;
                text = readFile(path);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                again = readFile(path);
                // Two equal reads 5 ms apart count as finished. If they differ, screen is still
                // writing and the loop tries again until the two seconds are over.
                if (again == text) {
                    std::filesystem::remove(path);
                    return text;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::nullopt;
    }

    bool waitForCapture()
    {
        // The deadline is checked between attempts, and an attempt may itself wait two seconds, so
        // the total can exceed ten.
        auto deadline = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < deadline) {
            if (hardcopy()) return true;
            std::this_thread::sleep_for(pollInterval);
        }
        return false;
    }

    std::string session_;
    std::string socketDir_;
    int height_;
    int master_ = -1;
    pid_t child_ = -1;
    std::thread drain_;
    int copies_ = 0;
};

}  // namespace

// Within single quotes the shell takes each character literally except the quote itself, which is
// written by closing, adding an escaped quote and reopening: it's becomes 'it'\''s'. An empty word
// becomes '' and so still counts as an argument.
std::string shellQuote(std::string_view word)
{
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// Runs a command to its end and returns its output and exit status, with standard output and
// standard error mixed in one pipe. Standard input is /dev/null, so a tool that reads it gets end
// of file at once. If the pipe or the process can't be created, the result keeps its initial
// status.
ToolResult runTool(const std::vector<std::string>& argv,
                   const std::vector<std::pair<std::string, std::string>>& environment,
                   const std::vector<std::string>& unset)
{
    ToolResult result;
    int pipeFds[2];
    // Close-on-exec keeps the pipe out of programs started elsewhere in the process. The copies
    // made by dup2 don't carry the flag, so the tool's own outputs stay open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    std::vector<std::string> args = argv;
    std::vector<std::string> env = environmentWith(environment, unset);
    auto argvp = pointers(args);
    auto envp = pointers(env);
    pid_t pid = -1;
    int spawned = posix_spawnp(&pid, argvp[0], &actions, nullptr, argvp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to go, or the read loop below would never see end of file.
    close(pipeFds[1]);
    if (spawned == 0) {
        char buffer[4096];
        // The pipe is emptied before `waitpid`: a tool that writes more than the pipe holds would
        // block, and waiting for it first would never end.
        for (;;) {
            ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
            if (n > 0)
                result.output.append(buffer, static_cast<std::size_t>(n));
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break;
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        // A death by signal is reported as shells do it, so SIGKILL, signal 9, gives 137.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    close(pipeFds[0]);
    return result;
}

std::string ScreenText::describe() const
{
    std::ostringstream out;
    // The closing bar shows where a row ends, so a first row "Title" prints as " 1|Title|".
    for (std::size_t i = 0; i < rows.size(); ++i) {
        char number[24];
        std::snprintf(number, sizeof number, "%2zu|", i + 1);
        out << number << rows[i] << "|\n";
    }
    if (cursorLine > 0) out << "cursor at line " << cursorLine << ", column " << cursorColumn << "\n";
    return out.str();
}

// The condition is tested before the clock, so even a zero timeout gets one capture. `last_` keeps
// the screen tested last, on success and on failure alike.
bool RealTerminal::waitUntil(const std::function<bool(const ScreenText&)>& done, std::chrono::milliseconds timeout)
{
    auto deadline = Clock::now() + timeout;
    for (;;) {
        last_ = capture();
        if (done(last_)) return true;
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(pollInterval);
    }
}

bool RealTerminal::waitForRow(int line, std::string_view text, std::chrono::milliseconds timeout)
{
    return waitForRows({{line, std::string(text)}}, timeout);
}

bool RealTerminal::waitForRows(const std::vector<std::pair<int, std::string>>& expected,
                               std::chrono::milliseconds timeout)
{
    // All rows must match within one capture; rows that were right at different moments don't
    // count. A line outside the screen counts as no match, so the wait goes on until the timeout,
    // and an empty list holds at once.
    return waitUntil(
        [&](const ScreenText& screen) {
            for (const auto& [line, text] : expected) {
                if (line < 1 || line > static_cast<int>(screen.rows.size())) return false;
                // Captured rows have lost their trailing blanks, so the expected text loses them
                // too before it is put into the form this terminal's capture gives.
                if (screen.rows[static_cast<std::size_t>(line - 1)] != asCaptured(withoutTrailingBlanks(text)))
                    return false;
            }
            return true;
        },
        timeout);
}

// The newline written by `echo` marks the number as complete, and `atoi` stops at it: "130\n"
// gives 130.
std::optional<int> RealTerminal::exitStatus() const
{
    std::string text = readFile(statusFile());
    if (text.empty() || text.back() != '\n') return std::nullopt;  // not yet, or half written
    return std::atoi(text.c_str());
}

// Needs no capture and leaves the session alone, so the final screen can still be read afterwards.
// A zero timeout still looks once.
std::optional<int> RealTerminal::waitForExit(std::chrono::milliseconds timeout)
{
    auto deadline = Clock::now() + timeout;
    for (;;) {
        if (auto status = exitStatus()) return status;
        if (Clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(pollInterval);
    }
}

// Builds, for example, env -u 'LANG' 'A=b' 'prog' 'arg'. The order is what env requires: options
// first, then assignments, then the command. env replaces itself with the program, so `$?` is the
// program's own status.
std::string RealTerminal::wrappedCommand(const TerminalLaunch& launch) const
{
    std::string command = "env";
    auto add = [&command](std::string_view word) {
        command += ' ';
        command += shellQuote(word);
    };
    for (const auto& name : launch.unset) {
        command += " -u";
        add(name);
    }
    for (const auto& [name, value] : launch.environment) add(name + '=' + value);
    for (const auto& word : launch.command) add(word);
    // The status is written to a side file and moved into place, so that a
    // reader never sees half of it; then a sleeper keeps the window, and the
    // screen exactly as the program left it, until the session is ended (or,
    // should a killed test leave the session behind, for a quarter of an hour).
    std::string status = shellQuote(statusFile());
    // The suffix keeps both names in one directory, where `mv` is a plain rename and so happens in
    // one step.
    std::string partial = shellQuote(statusFile() + ".partial");
    // Semicolons and not &&, so that a failing program's status is recorded too.
    return command + "; echo $? > " + partial + "; mv " + partial + " " + status + "; exec sleep 900";
}

bool tmuxAvailable() { return onPath("tmux"); }
bool screenAvailable() { return onPath("screen"); }

// Throws `std::runtime_error` when the session can't be started, so a test that may run without
// tmux should ask `tmuxAvailable` first.
std::unique_ptr<RealTerminal> startInTmux(const TerminalLaunch& launch)
{
    return std::make_unique<TmuxTerminal>(launch);
}
std::unique_ptr<RealTerminal> startInScreen(const TerminalLaunch& launch)
{
    return std::make_unique<ScreenTerminal>(launch);
}

}  // namespace kelvaro
