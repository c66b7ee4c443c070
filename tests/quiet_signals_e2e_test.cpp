// The signals whose default action does nothing (SIGCHLD, SIGURG, SIGWINCH,
// SIGCONT), sent at each phase of a run: while an answer is typed on the
// title screen, while the report screen's answer is awaited, while the report
// screen is being written to a terminal that takes no output, and during the
// key pause (its idle wait, and its wait for the key). The program goes on
// as if none had come: the same cells, cursor, settings, answers and exit
// status as a run without it. SIGWINCH and SIGCONT repaint the screen, with
// the same cells.
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <string>
#include <tuple>

#include "support/pty_session.h"
#include "support/signal_names.h"

namespace kelvaro::test {
namespace {

constexpr const char* hitAnyKey = "Hit any key to return to system";

enum class Phase { titleAnswer, repeatAnswer, reportBeingWritten, keyPauseIdle, keyPauseWait };

const char* phaseName(Phase phase)
{
    switch (phase) {
    case Phase::titleAnswer: return "TitleAnswer";
    case Phase::repeatAnswer: return "RepeatAnswer";
    case Phase::reportBeingWritten: return "ReportBeingWritten";
    case Phase::keyPauseIdle: return "KeyPauseIdle";
    case Phase::keyPauseWait: return "KeyPauseWait";
    }
    return "?";
}

// What a user sees at a moment: every cell and the cursor.
struct Picture {
    std::string cells;
    int line = 0;
    int column = 0;
    bool cursorVisible = false;
    bool operator==(const Picture&) const = default;
};

void PrintTo(const Picture& picture, std::ostream* out)
{
    *out << "cursor at line " << picture.line << ", column " << picture.column
         << (picture.cursorVisible ? " (visible)" : " (hidden)") << "; the screen:\n"
         << picture.cells;
}

Picture pictureOf(const PtySession& session)
{
    return {session.text(), session.cursorLine(), session.cursorColumn(), session.cursorVisible()};
}

struct Played {
    Picture afterTheSignal;  // once the signal has had its effect (none sent: the same moment)
    Picture atTheEnd;
    ExitStatus status;
    std::string output;  // every byte the terminal got
};

bool repaints(int signal) { return signal == SIGWINCH || signal == SIGCONT; }

// The phase's run, with the signal sent at its moment; 0: no signal.
Played play(Phase phase, int signal)
{
    Played run;
    PtySession session{programOptions()};
    EXPECT_TRUE(session.waitForRow(18, "?"));
    bool outputHeld = false;
    switch (phase) {
    case Phase::titleAnswer:
        session.type("AC");
        EXPECT_TRUE(session.waitForCursor(18, 5));
        break;
    case Phase::repeatAnswer:
        session.type("ACME\r80\r100\r20\r");
        EXPECT_TRUE(session.waitForRow(23, "                         Do you want to figure another stock  (Y/N) ?"));
        session.type("n");
        EXPECT_TRUE(session.waitForCursor(24, 4));
        break;
    case Phase::reportBeingWritten:
        session.type("ACME\r80\r100\r20");
        EXPECT_TRUE(session.waitForCursor(24, 5));
        // The Enter brings the report screen, which the terminal does not
        // take: the program waits in its write.
        session.suspendOutput(true);
        outputHeld = true;
        session.type("\r");
        session.waitForQuiet(300ms);
        break;
    case Phase::keyPauseIdle:
    case Phase::keyPauseWait:
        session.type("AC");
        session.type(keys::ctrlC);
        EXPECT_TRUE(session.waitForRow(19, hitAnyKey));
        // Past the pause's short idle wait, the program waits for the key.
        if (phase == Phase::keyPauseWait) session.waitForQuiet(600ms);
        break;
    }
    const termios settings = session.settingsNow();
    const std::size_t before = session.output().size();
    if (signal != 0) session.sendSignal(signal);
    if (outputHeld) {
        session.waitForQuiet(100ms);
        session.suspendOutput(false);
        EXPECT_TRUE(session.waitForCursor(24, 3));
        session.waitForQuiet();
    } else if (signal != 0 && repaints(signal)) {
        EXPECT_TRUE(session.waitFor([&] { return session.output().size() > before; }, "the repaint"));
        session.waitForQuiet();
    } else {
        session.waitForQuiet();
        EXPECT_EQ(session.output().size(), before) << "written after a signal that changes nothing";
    }
    run.afterTheSignal = pictureOf(session);
    EXPECT_TRUE(sameSettings(session.settingsNow(), settings)) << "the program's settings kept";
    EXPECT_TRUE(session.running());
    switch (phase) {
    case Phase::titleAnswer:
        session.type("ME\r80\r100\r20\r");
        EXPECT_TRUE(session.waitForCursor(24, 3));
        EXPECT_TRUE(session.waitForRow(23, "                         Do you want to figure another stock  (Y/N) ?"));
        session.type("n\r");
        break;
    case Phase::repeatAnswer: session.type("\r"); break;
    case Phase::reportBeingWritten: session.type("n\r"); break;
    case Phase::keyPauseIdle:
    case Phase::keyPauseWait:
        session.waitForQuiet(600ms);  // a key typed during the idle wait would be thrown away
        session.type("x");
        break;
    }
    run.status = session.waitForExit();
    run.atTheEnd = pictureOf(session);
    run.output = session.output();
    return run;
}

class QuietSignalTest : public ::testing::TestWithParam<std::tuple<int, Phase>> {};

TEST_P(QuietSignalTest, TheProgramGoesOnAsWithoutIt)
{
    const auto [signal, phase] = GetParam();
    const Played without = play(phase, 0);
    ASSERT_NE(without.status.kind, ExitStatus::stillRunning);
    const Played with = play(phase, signal);
    EXPECT_EQ(with.afterTheSignal, without.afterTheSignal);
    EXPECT_EQ(with.atTheEnd, without.atTheEnd);
    EXPECT_EQ(with.status.kind, without.status.kind) << with.status.describe();
    EXPECT_EQ(with.status.code, without.status.code) << with.status.describe();
    // A repaint writes the screen's text again, some hundreds of bytes (a
    // few may differ with how the typed keys were read).
    if (repaints(signal)) {
        EXPECT_GT(with.output.size(), without.output.size() + 200) << "no repaint";
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, QuietSignalTest,
                         ::testing::Combine(::testing::Values(SIGCHLD, SIGURG, SIGWINCH, SIGCONT),
                                            ::testing::Values(Phase::titleAnswer, Phase::repeatAnswer,
                                                              Phase::reportBeingWritten, Phase::keyPauseIdle,
                                                              Phase::keyPauseWait)),
                         [](const auto& info) {
                             return signalName(std::get<0>(info.param)) + "During" + phaseName(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace kelvaro::test
