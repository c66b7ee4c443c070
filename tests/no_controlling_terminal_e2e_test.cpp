// A terminal that is not the program's controlling terminal (`setsid
// kelvaro` on a terminal, or the program's handles opened on a terminal
// other than its controlling one): the program still takes it for the run,
// and every end gives it back as on its controlling terminal: its settings
// as found, the cursor shown in the terminal's own shape, the whole screen
// to scroll. There is no foreground group to ask about there, and no job
// control: a stop by SIGTSTP, SIGTTIN or SIGTTOU is discarded by the kernel
// (the program leads its session, an orphaned process group), so the
// program takes the terminal back at once and goes on.
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "support/pty_session.h"
#include "support/signal_names.h"

namespace kelvaro::test {
namespace {

constexpr const char* hitAnyKey = "Hit any key to return to system";

using Controlling = SessionOptions::Controlling;

SessionOptions controlledBy(Controlling controlling)
{
    SessionOptions options = programOptions();
    options.controllingTerminal = controlling;
    return options;
}

const char* controllingName(Controlling controlling)
{
    return controlling == Controlling::none ? "NoControllingTerminal" : "AnotherControllingTerminal";
}

// The repeat answer run on past the last line's end: the text window has
// scrolled, which narrows the terminal's scroll region to the window's lines,
// and line entry shows the cursor as an underline at line 24, column 3.
// Returns the program's raw settings.
termios typeAWrappingRepeatAnswer(PtySession& session)
{
    EXPECT_TRUE(session.waitForRow(18, "?"));
    EXPECT_FALSE(sameSettings(session.settingsNow(), session.settingsAtStart())) << "the terminal not taken";
    session.type("ACME\r80\r100\r20\r");
    EXPECT_TRUE(session.waitForRow(24, "?"));
    session.type(std::string(80, 'x'));
    EXPECT_TRUE(session.waitForRow(24, "xx"));
    EXPECT_TRUE(session.waitForCursor(24, 3));
    EXPECT_EQ(session.screen().cursorShape(), TerminalCursorShape::underline);
    return session.settingsNow();
}

// Settings as found, the cursor shown in its own shape, and the whole screen
// to scroll: a line feed on the bottom line, outside the text window's
// region, scrolls everything up. Checked last: it writes on the screen.
void expectGivenBack(PtySession& session)
{
    EXPECT_TRUE(sameSettings(session.settingsNow(), session.settingsAtStart()));
    EXPECT_TRUE(session.cursorVisible());
    EXPECT_EQ(session.screen().cursorShape(), TerminalCursorShape::block);  // the emulator's default
    session.writeAsTheNextProgram("\x1b[25Hnext\n");
    EXPECT_EQ(session.row(24), "next") << "the scroll region is not the whole screen";
    EXPECT_EQ(session.row(25), "");
}

void answerThePause(PtySession& session)
{
    ASSERT_TRUE(session.waitForText(hitAnyKey));
    session.waitForQuiet(600ms);  // a key typed during the pause's idle wait is thrown away
    session.type("x");
}

// The program's own ends, each after the text window has scrolled.
struct EndCase {
    const char* name;
    void (*end)(PtySession&);
    int status;
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

const EndCase ends[] = {
    {"Normal", [](PtySession& session) { session.type("\r"); }, 0},
    {"Break",
     [](PtySession& session) {
         session.type(keys::ctrlC);
         answerThePause(session);
     },
     130},
    // The long answer erased and "Y": a second pass, whose present value of
    // zero makes its first figure fail.
    {"ErrorReport",
     [](PtySession& session) {
         session.type("\x15Y\r");  // Ctrl+U erases the answer
         ASSERT_TRUE(session.waitForRow(18, "?"));
         session.type("ACME\r0\r100\r20\r");
         ASSERT_TRUE(session.waitForText("Division by zero in module KELVARO  at address"));
         answerThePause(session);
     },
     1},
};

class NoControllingTerminalEndTest : public ::testing::TestWithParam<std::tuple<Controlling, EndCase>> {};

TEST_P(NoControllingTerminalEndTest, GivesTheTerminalBack)
{
    const auto& [controlling, end] = GetParam();
    PtySession session{controlledBy(controlling)};
    typeAWrappingRepeatAnswer(session);
    ASSERT_NO_FATAL_FAILURE(end.end(session));
    const ExitStatus status = session.waitForExit();
    EXPECT_TRUE(status.exitedWith(end.status)) << status.describe();
    expectGivenBack(session);
}

INSTANTIATE_TEST_SUITE_P(Ends, NoControllingTerminalEndTest,
                         ::testing::Combine(::testing::Values(Controlling::none, Controlling::another),
                                            ::testing::ValuesIn(ends)),
                         [](const auto& info) {
                             return std::string(controllingName(std::get<0>(info.param))) +
                                    std::get<1>(info.param).name;
                         });

// Every signal during line entry, the text window scrolled:
// - one whose default ends the program ends it by that same signal, the
//   terminal given back first, the cursor where it stood;
// - a stop the kernel discards (SIGTSTP, SIGTTIN, SIGTTOU) gives the
//   terminal back and takes it again at once, the screen repainted;
// - SIGSTOP stops the program with the terminal as it had it, and the
//   continue takes it again and repaints;
// - one whose default does nothing leaves the program with its terminal.
// Then an Enter ends the program normally, the terminal given back.
bool endsTheProgram(int signal)
{
    switch (signal) {
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGSTOP:
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
    case SIGCONT: return false;
    default: return true;
    }
}

class NoControllingTerminalSignalTest : public ::testing::TestWithParam<std::tuple<Controlling, int>> {};

TEST_P(NoControllingTerminalSignalTest, GivesTheTerminalBackOrGoesOnWithIt)
{
    const auto [controlling, signal] = GetParam();
    PtySession session{controlledBy(controlling)};
    const termios raw = typeAWrappingRepeatAnswer(session);
    const std::string lastLines = session.row(23) + "\n" + session.row(24);
    const std::size_t before = session.output().size();
    session.sendSignal(signal);
    if (endsTheProgram(signal)) {
        const ExitStatus status = session.waitForExit();
        ASSERT_EQ(status.kind, ExitStatus::signalled) << status.describe();
        EXPECT_EQ(status.signal, signal);
        EXPECT_EQ(session.row(24), "xx");
        EXPECT_EQ(session.cursorLine(), 24);
        EXPECT_EQ(session.cursorColumn(), 3);
        expectGivenBack(session);
        return;
    }
    if (signal == SIGSTOP) session.sendSignal(SIGCONT);
    // SIGCHLD and SIGURG come and go unseen; the others repaint.
    if (signal != SIGCHLD && signal != SIGURG) {
        ASSERT_TRUE(
            session.waitFor([&] { return session.output().find("Do you want to figure", before) != std::string::npos; },
                            "the screen repainted"));
    }
    ASSERT_TRUE(session.waitFor([&] { return sameSettings(session.settingsNow(), raw); }, "the program's settings"));
    ASSERT_TRUE(session.waitForCursor(24, 3));
    EXPECT_EQ(session.row(23) + "\n" + session.row(24), lastLines);
    EXPECT_EQ(session.screen().cursorShape(), TerminalCursorShape::underline);
    EXPECT_TRUE(session.running());
    session.type("\r");
    EXPECT_TRUE(session.waitForExit().exitedWith(0));
    expectGivenBack(session);
}

INSTANTIATE_TEST_SUITE_P(Signals, NoControllingTerminalSignalTest,
                         ::testing::Combine(::testing::Values(Controlling::none, Controlling::another),
                                            ::testing::ValuesIn(everySignal())),
                         [](const auto& info) {
                             return std::string(controllingName(std::get<0>(info.param))) + "_" +
                                    signalName(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace kelvaro::test
