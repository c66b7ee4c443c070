#pragma once
// Drives a program inside a real terminal program, tmux or GNU screen: each
// runs on a private socket with its own configuration, at a fixed size; keys
// go in as the terminal program itself would pass them on (tmux send-keys,
// screen's stuff command), and the screen comes back as rows of text (tmux
// capture-pane, screen's hardcopy).
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvaro {

// The PC keys the tests press, named for the key, not for the bytes.
enum class TerminalKey {
    enter,
    backspace,
    tab,
    escape,
    ctrlC,
    insert,
    del,
    home,
    end,
    left,
    right,
    up,
    pageUp,
    shiftTab,
    f1,
    ctrlLeft,
    ctrlRight,
    ctrlEnd,
};

struct TerminalLaunch {
    std::vector<std::string> command;  // program and arguments
    // Set for the program (NAME, value); everything else is inherited, with
    // TERM the one the terminal program sets for its windows.
    std::vector<std::pair<std::string, std::string>> environment;
    std::vector<std::string> unset;  // names removed from the program's environment
    int width = 80;
    int height = 25;
};

struct ScreenText {
    std::vector<std::string> rows;  // exactly height rows, trailing blanks removed
    // The display cursor, from 1; 0 where the terminal program cannot tell.
    int cursorLine = 0;
    int cursorColumn = 0;
    std::string describe() const;  // numbered rows for a failure message
};

class RealTerminal {
public:
    virtual ~RealTerminal() = default;
    virtual std::string name() const = 0;
    // Typed characters, delivered as they are.
    virtual void type(std::string_view text) = 0;
    virtual void press(TerminalKey key) = 0;
    virtual ScreenText capture() = 0;
    // A new size for the window, as when the user resizes the terminal.
    virtual void resize(int width, int height) = 0;
    // The window's terminal modes that a program may leave behind, as one
    // line ("cursor shown 1, ..."); where the terminal program cannot tell,
    // nothing.
    virtual std::optional<std::string> modes() { return std::nullopt; }
    // Whether the window has rung the bell since it started; where the
    // terminal program cannot tell, nothing.
    virtual std::optional<bool> bellRang() { return std::nullopt; }

    // Polls the screen until the predicate holds; false after the timeout.
    bool waitUntil(const std::function<bool(const ScreenText&)>& done,
                   std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // Row line (from 1), trailing blanks ignored, equals text.
    bool waitForRow(int line, std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // Every given row (line, text) equals its text at the same moment.
    bool waitForRows(const std::vector<std::pair<int, std::string>>& expected,
                     std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // The program's exit status once it has ended; 128 + n after signal n.
    std::optional<int> exitStatus() const;
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // What the last wait saw, for the failure message.
    const ScreenText& lastScreen() const { return last_; }
    // A row of UTF-8 text as this terminal program's capture shows it.
    virtual std::string asCaptured(std::string_view text) const { return std::string(text); }

protected:
    explicit RealTerminal(std::string workDirectory) : dir_(std::move(workDirectory)) {}
    std::string statusFile() const { return dir_ + "/status"; }
    // The shell command that runs the program and records its exit status.
    std::string wrappedCommand(const TerminalLaunch& launch) const;
    std::string dir_;  // private directory: configuration, socket, status, hardcopy
    ScreenText last_;
};

bool tmuxAvailable();
bool screenAvailable();
// Start the program in a detached tmux / an attached GNU screen of the given
// size; both wait until the program's window exists.
std::unique_ptr<RealTerminal> startInTmux(const TerminalLaunch& launch);
std::unique_ptr<RealTerminal> startInScreen(const TerminalLaunch& launch);

// Runs a program to its end and returns its exit status and standard output.
struct ToolResult {
    int status = -1;
    std::string output;
};
ToolResult runTool(const std::vector<std::string>& argv,
                   const std::vector<std::pair<std::string, std::string>>& environment = {},
                   const std::vector<std::string>& unset = {});

// Single quotes for /bin/sh.
std::string shellQuote(std::string_view word);

}  // namespace kelvaro
