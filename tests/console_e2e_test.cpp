// End to end through a real pseudo-terminal: first the harness itself on
// plain shell commands, then the console's screen operations driven by a
// small program, checked cell by cell against the terminal emulator.
#include <gtest/gtest.h>

#include <csignal>
#include <termios.h>

#include "support/pty_session.h"

namespace kelvaro::test {
namespace {

SessionOptions shell(const std::string& script, int columns = 80, int rows = 25)
{
    SessionOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", script};
    options.columns = columns;
    options.rows = rows;
    return options;
}

// ---- the harness ----

TEST(PtyHarness, ScreenCursorAndExitCode)
{
    PtySession s(shell("printf 'hello\\033[3;5Hw\\303\\266rld\\033[?25l'; exit 3"));
    ASSERT_TRUE(s.waitForRow(3, "    w\xc3\xb6rld"));
    EXPECT_EQ(s.row(1), "hello");
    EXPECT_EQ(s.row(1, true).size(), 80u);
    EXPECT_EQ(s.cell(3, 6), "\xc3\xb6");
    EXPECT_EQ(s.cell(3, 20), " ");
    EXPECT_TRUE(s.waitForCursor(3, 10));
    EXPECT_FALSE(s.cursorVisible());
    const ExitStatus status = s.waitForExit();
    EXPECT_TRUE(status.exitedWith(3)) << status.describe();
}

TEST(PtyHarness, SizeEnvironmentAndTypedInput)
{
    SessionOptions options = shell("stty size; echo \"$TERM/$LANG/${NO87-unset}/$EXTRA\"; read line; echo \"got $line\"",
                                   132, 43);
    options.environment = {{"EXTRA", "x1"}, {"TERM", "vt100"}};
    PtySession s(options);
    ASSERT_TRUE(s.waitForRow(1, "43 132"));
    ASSERT_TRUE(s.waitForRow(2, "vt100/C.UTF-8/unset/x1"));
    s.typeSlowly("abc", std::chrono::milliseconds(5));
    s.type("\r");
    ASSERT_TRUE(s.waitForText("got abc"));
    EXPECT_TRUE(s.waitForExit().exitedWith(0));
    EXPECT_NE(s.output().find("got abc\r\n"), std::string::npos);  // the terminal's own ONLCR
}

TEST(PtyHarness, SettingsTheProgramLeavesAreReadable)
{
    PtySession s(shell("stty raw -echo; printf ready; sleep 30"));
    EXPECT_TRUE(s.settingsAtStart().c_lflag & ICANON);
    EXPECT_TRUE(s.settingsAtStart().c_lflag & ECHO);
    ASSERT_TRUE(s.waitForRow(1, "ready"));
    const termios now = s.settingsNow();
    EXPECT_FALSE(now.c_lflag & ICANON);
    EXPECT_FALSE(now.c_lflag & ECHO);
    s.sendSignal(SIGTERM);
    const ExitStatus status = s.waitForExit();
    EXPECT_EQ(status.kind, ExitStatus::signalled) << status.describe();
    EXPECT_EQ(status.signal, SIGTERM);
    // After the end the settings are still those the program left.
    EXPECT_FALSE(s.settingsNow().c_lflag & ICANON);
}

TEST(PtyHarness, EveryByteIsKeptWhenTheProgramEndsAtOnce)
{
    PtySession s(shell("i=0; while [ $i -lt 300 ]; do echo line$i; i=$((i+1)); done"));
    EXPECT_TRUE(s.waitForExit().exitedWith(0));
    EXPECT_NE(s.output().find("line299\r\n"), std::string::npos);
    EXPECT_EQ(s.row(24), "line299");
    EXPECT_EQ(s.screen().scrolledOff().size(), 276u);  // line0 .. line275
}

TEST(PtyHarness, WaitFailsEarlyWhenTheProgramEnds)
{
    PtySession s(shell("printf gone"));
    const auto result = s.waitForRow(1, "never");
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("gone"), std::string::npos);
}

TEST(PtyHarness, RedirectedToPipesAndFiles)
{
    for (bool files : {false, true}) {
        RedirectOptions options;
        options.program = "/bin/sh";
        options.arguments = {"-c", "test -t 0 || echo notty; cat; echo err >&2; exit 4"};
        options.input = std::string(200000, 'k') + "end";
        options.stdinIsFile = files;
        options.stdoutIsFile = files;
        const RedirectedRun run = runRedirected(options);
        EXPECT_TRUE(run.status.exitedWith(4)) << run.status.describe();
        EXPECT_EQ(run.standardOutput, "notty\n" + options.input);
        EXPECT_EQ(run.standardError, "err\n");
        EXPECT_FALSE(run.timedOut);
    }
}

TEST(PtyHarness, RedirectedRunThatHangsIsKilled)
{
    RedirectOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", "sleep 30"};
    options.timeout = std::chrono::milliseconds(300);
    const RedirectedRun run = runRedirected(options);
    EXPECT_TRUE(run.timedOut);
    EXPECT_EQ(run.status.kind, ExitStatus::signalled);
}

}  // namespace
}  // namespace kelvaro::test
