// The keys as each terminal sends them, through the program on a
// pseudo-terminal with TERM as that terminal sets it, the screen read back
// through a terminal emulator row by row with the cursor; and what terminals
// send unasked (titles, replies, mouse and focus reports, the marks around a
// paste) arriving in the middle of answers, leaving only the typed text.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/expected_screens.h"
#include "support/pty_session.h"

namespace kelvaro::test {
namespace {

// Rows 1 to 24 while the repeat answer is awaited: report lines 3 to 26.
std::vector<std::string> reportWhileWaiting(const std::vector<std::string>& reportLines)
{
    std::vector<std::string> rows{""};
    rows.insert(rows.end(), reportLines.begin(), reportLines.end());
    rows.push_back("?");
    return rows;
}

testing::AssertionResult showsRows(PtySession& session, const std::vector<std::string>& rows)
{
    return session.waitFor(
        [&] {
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (session.row(static_cast<int>(i) + 1) != rows[i]) return false;
            return true;
        },
        "the report screen, rows 1 to " + std::to_string(rows.size()));
}

// What a terminal sends for Left, Insert, Home and Delete.
struct TerminalKeys {
    const char* term;
    std::string left, insert, home, del;
    const char* presentValue;  // what "180", Home, Delete leaves
};

void PrintTo(const TerminalKeys& keys, std::ostream* out) { *out << keys.term; }

const TerminalKeys terminals[] = {
    // st with its keypad in normal mode, as a program finds it.
    {"st-256color", "\x1b[D", "\x1b[4h", "\x1b[H", "\x1b[P", "80"},
    {"st", "\x1b[D", "\x1b[4h", "\x1b[H", "\x1b[P", "80"},
    // st's Delete is xterm's F1 when TERM says xterm: F1 does nothing.
    {"xterm-256color", "\x1b[D", "\x1b[4h", "\x1b[H", "\x1b[P", "180"},
    {"xterm-hp", std::string("\x1b") + 'D', "\x1bQ", "\x1bh", "\x1bP", "80"},
    {"xterm-sun", "\x1b[D", "\x1b[2z", "\x1b[214z", "\x1b[3z", "80"},
    {"rxvt-unicode-256color", "\x1b[D", "\x1b[2~", "\x1b[7~", "\x1b[3~", "80"},
    {"linux", "\x1b[D", "\x1b[2~", "\x1b[1~", "\x1b[3~", "80"},
    {"konsole-256color", "\x1b[D", "\x1b[2~", "\x1b[H", "\x1b[3~", "80"},
};

class TerminalKeysE2eTest : public ::testing::TestWithParam<TerminalKeys> {};

// "ACE", Left, Insert, "M" is ACME; "180", Home, Delete is 80: the whole
// pass as the user typed it, and its report.
TEST_P(TerminalKeysE2eTest, InsertAndDeleteMakeTheTypedPass)
{
    const TerminalKeys& keys = GetParam();
    SessionOptions options = programOptions();
    options.environment = {{"TERM", keys.term}};
    PtySession session(options);
    ASSERT_TRUE(session.waitForRow(18, "?"));
    session.type("ACE" + keys.left + keys.insert + "M");
    ASSERT_TRUE(session.waitForRow(18, "? ACME"));
    ASSERT_TRUE(session.waitForCursor(18, 6)) << "insert mode: the E moved right, the cursor after the M";
    session.type("\r180" + keys.home + keys.del);
    const std::string present = keys.presentValue;
    ASSERT_TRUE(session.waitForRow(20, "? " + present));
    ASSERT_TRUE(session.waitForCursor(20, 3));
    session.type("\r100\r20\r");
    const std::vector<std::string> report =
        present == "80" ? acmeReportLines()
                        : reportScreenLines("ACME is, at this time, selling for 180", "-80", " 88.88889");
    ASSERT_TRUE(showsRows(session, reportWhileWaiting(report)));
    ASSERT_TRUE(session.waitForCursor(24, 3));
    EXPECT_EQ(session.screen().bellCount(), 0);
    session.type("N\r");
    const ExitStatus status = session.waitForExit();
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalKeysE2eTest, ::testing::ValuesIn(terminals), [](const auto& info) {
    std::string name = info.param.term;
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
});

// Strings, reports and replies in the middle of the answers, as a terminal
// sends them when another program left its modes on or a query's reply comes
// late: the answers are what was typed, with no bell, and the report is
// ACME's at 80.
TEST(UnaskedTerminalBytesE2eTest, LeaveOnlyTheTypedText)
{
    PtySession session(programOptions());
    ASSERT_TRUE(session.waitForRow(18, "?"));
    const std::string longTitle = "\x1b]2;" + std::string(6000, 'T') + "\x1b\\";
    session.type("AC\x1b]0;title\x07M\x1b[I\x1b[OE" + longTitle + "\x1bP1$r2 q\x1b\\");
    ASSERT_TRUE(session.waitForRow(18, "? ACME"));
    ASSERT_TRUE(session.waitForCursor(18, 7));
    EXPECT_EQ(session.row(19), "");
    // A paste between its marks, and replies and mouse reports after it.
    session.type("\r\x1b[200~80\x1b[201~\x1b[?62;22c\x1b[<0;10;5M\x1b[<0;10;5m\x1b[M !!");
    ASSERT_TRUE(session.waitForRow(20, "? 80"));
    ASSERT_TRUE(session.waitForCursor(20, 5));
    session.type("\r1\x1b_Gi=1;OK\x1b\\00\r2\x1bX\x1b\\0\x1b^pm\x1b\\\r");
    ASSERT_TRUE(showsRows(session, reportWhileWaiting(acmeReportLines())));
    ASSERT_TRUE(session.waitForCursor(24, 3));
    EXPECT_EQ(session.screen().bellCount(), 0);
    session.type("N\r");
    const ExitStatus status = session.waitForExit();
    EXPECT_TRUE(status.exitedWith(0)) << status.describe();
}

// A title cut off and never ended: once the keyboard's short wait has run
// out, the keys typed after it are the answer's.
TEST(UnaskedTerminalBytesE2eTest, ACutOffStringSwallowsNoKeyTypedAfterIt)
{
    PtySession session(programOptions());
    ASSERT_TRUE(session.waitForRow(18, "?"));
    session.type("A\x1b]0;a title cut off");
    ASSERT_TRUE(session.waitForRow(18, "? A"));
    session.pump(std::chrono::milliseconds(300));  // a person's pause before the next key
    session.type("CME");
    ASSERT_TRUE(session.waitForRow(18, "? ACME"));
    ASSERT_TRUE(session.waitForCursor(18, 7));
    EXPECT_EQ(session.screen().bellCount(), 0);
}

}  // namespace
}  // namespace kelvaro::test
