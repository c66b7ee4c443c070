// Kelvaro inside real terminal programs, tmux and GNU screen, at 80x25: the
// keys go in as the terminal program passes them on and the screen is read
// back row by row. The first group checks the drivers themselves against
// small shell programs, so that a failure of the second group is the
// program's, not the harness's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "support/real_terminal.h"

namespace kelvaro {
namespace {

using Start = std::unique_ptr<RealTerminal> (*)(const TerminalLaunch&);

struct TerminalProgram {
    const char* name;
    Start start;
    bool (*available)();
    bool reportsCursor;  // tmux tells where the display cursor is; screen's hardcopy does not
};

void PrintTo(const TerminalProgram& program, std::ostream* out) { *out << program.name; }

const TerminalProgram tmuxProgram{"tmux", startInTmux, tmuxAvailable, true};
const TerminalProgram screenProgram{"screen", startInScreen, screenAvailable, false};

class RealTerminalTest : public testing::TestWithParam<TerminalProgram> {
protected:
    // The test command installs both terminal programs; only a developer's
    // machine without them skips.
    void SetUp() override {
        if (!GetParam().available()) {
            if (std::getenv("CI")) FAIL() << GetParam().name << " is not installed";
            GTEST_SKIP() << GetParam().name << " is not installed";
        }
    }
    std::unique_ptr<RealTerminal> start(std::vector<std::string> command,
                                        std::vector<std::pair<std::string, std::string>> environment = {},
                                        std::vector<std::string> unset = {}) {
        TerminalLaunch launch;
        launch.command = std::move(command);
        launch.environment = std::move(environment);
        launch.unset = std::move(unset);
        return GetParam().start(launch);
    }
};

std::string paramName(const testing::TestParamInfo<TerminalProgram>& info) { return info.param.name; }

// ---- the drivers, against the shell ----------------------------------------

using DriverTest = RealTerminalTest;

TEST_P(DriverTest, WindowIsEightyByTwentyFiveWithNoStatusLine) {
    // stty reports the window's size; a character put at the last cell must
    // be on row 25 of the capture, so no status line took a row.
    auto t = start({"sh", "-c", "stty size; printf '\\033[25;80HZ\\033[12;7Hmid'; sleep 60"});
    ASSERT_TRUE(t->waitForRows({{1, "25 80"}, {12, "      mid"}, {25, std::string(79, ' ') + "Z"}}))
        << t->lastScreen().describe();
}

TEST_P(DriverTest, TypedTextAndEnterReachALineReader) {
    auto t = start({"sh", "-c",
                    "echo ready; while IFS= read -r line; do printf 'got<%s>\\n' \"$line\"; done"});
    ASSERT_TRUE(t->waitForRow(1, "ready")) << t->lastScreen().describe();
    t->type("hello, world 'quoted' ^A \\ $HOME");
    t->press(TerminalKey::enter);
    ASSERT_TRUE(t->waitForRow(3, "got<hello, world 'quoted' ^A \\ $HOME>")) << t->lastScreen().describe();
    if (GetParam().reportsCursor) {
        EXPECT_EQ(t->lastScreen().cursorLine, 4);
        EXPECT_EQ(t->lastScreen().cursorColumn, 1);
    }
}

// The bytes each key arrives as, shown by od in raw mode: the editing keys
// come as escape sequences in one of the forms that terminals send.
TEST_P(DriverTest, EditingKeysArriveAsTheirTerminalSequences) {
    struct Case {
        TerminalKey key;
        std::vector<std::string> forms;  // od -An -tx1 of the sequence, any of these
    };
    const std::vector<Case> cases = {
        {TerminalKey::enter, {"0d"}},
        {TerminalKey::backspace, {"7f", "08"}},
        {TerminalKey::ctrlC, {"03"}},
        {TerminalKey::escape, {"1b"}},
        {TerminalKey::insert, {"1b 5b 32 7e"}},
        {TerminalKey::del, {"1b 5b 33 7e"}},
        {TerminalKey::home, {"1b 5b 31 7e", "1b 5b 48", "1b 4f 48"}},
        {TerminalKey::end, {"1b 5b 34 7e", "1b 5b 46", "1b 4f 46"}},
        {TerminalKey::left, {"1b 5b 44", "1b 4f 44"}},
        {TerminalKey::right, {"1b 5b 43", "1b 4f 43"}},
        {TerminalKey::ctrlLeft, {"1b 5b 31 3b 35 44"}},
        {TerminalKey::ctrlRight, {"1b 5b 31 3b 35 43"}},
        {TerminalKey::ctrlEnd, {"1b 5b 31 3b 35 46"}},
    };
    // Each key in a fresh window, followed by "." to show where its bytes end.
    const std::string reader =
        "stty raw -echo -isig opost; echo ready; s=; "
        "while c=$(dd bs=1 count=1 2>/dev/null | od -An -tx1); [ \"$c\" != ' 2e' ]; do s=\"$s$c\"; done; "
        "echo \"seq:$s.\"; sleep 60";
    for (const auto& c : cases) {
        auto t = start({"sh", "-c", reader});
        ASSERT_TRUE(t->waitForRow(1, "ready")) << t->lastScreen().describe();
        t->press(c.key);
        t->type(".");
        ASSERT_TRUE(t->waitUntil([](const ScreenText& s) { return s.rows[1].rfind("seq:", 0) == 0; }))
            << t->lastScreen().describe();
        const std::string& row = t->lastScreen().rows[1];
        std::string sequence = row.substr(5, row.size() - 6);  // "seq: 1b 5b 44." -> "1b 5b 44"
        bool known = false;
        for (const auto& form : c.forms) known = known || form == sequence;
        EXPECT_TRUE(known) << "key " << static_cast<int>(c.key) << " arrived as [" << sequence << "]";
    }
}

TEST_P(DriverTest, ExitStatusAndSignalAreRecorded) {
    struct Case {
        const char* script;
        int status;
    };
    for (const Case& c : {Case{"exit 0", 0}, Case{"exit 3", 3}, Case{"kill -TERM $$", 128 + 15}}) {
        auto t = start({"sh", "-c", c.script});
        EXPECT_EQ(t->waitForExit(), c.status) << c.script;
    }
}

TEST_P(DriverTest, EnvironmentIsSetAndUnsetForTheProgram) {
    setenv("KELVARO_DRIVER_PROBE", "inherited", 1);
    auto t = start({"sh", "-c", "echo \"a=${KELVARO_DRIVER_A-none} p=${KELVARO_DRIVER_PROBE-none}\"; sleep 60"},
                   {{"KELVARO_DRIVER_A", "with blanks and 'quotes'"}}, {"KELVARO_DRIVER_PROBE"});
    EXPECT_TRUE(t->waitForRow(1, "a=with blanks and 'quotes' p=none")) << t->lastScreen().describe();
    unsetenv("KELVARO_DRIVER_PROBE");
}

INSTANTIATE_TEST_SUITE_P(Terminals, DriverTest, testing::Values(tmuxProgram, screenProgram), paramName);

}  // namespace
}  // namespace kelvaro
