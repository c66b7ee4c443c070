// A wait with a time limit ends on time however many signals interrupt it:
// the key pause's idle wait, the wait for what follows an Esc, and the
// signal handler's wait for room for the terminal's restore. strace fails
// every call of the wait from its first with EINTR, doing nothing, as a
// storm of signals would; the time each call is given must shrink, call
// after call, until the wait is over and the program goes on. A wait that
// started again from the whole time, or was never over, would keep giving
// its calls the same time, or never end.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/pty_session.h"
#include "support/strace_trace.h"

namespace kelvaro::test {
namespace {

bool questionOnRow(const PtySession& s, int row)
{
    return s.row(row) == "?" && s.cursorLine() == row && s.cursorColumn() == 3;
}

// The time a traced call was given, in nanoseconds: a sleep's timespec, or
// a poll's milliseconds (its last argument).
std::optional<long long> sleepTime(const std::string& line)
{
    static const std::regex timespec(R"(\{tv_sec=(\d+), tv_nsec=(\d+)\})");
    std::smatch match;
    if (std::regex_search(line, match, timespec)) return std::stoll(match[1]) * 1'000'000'000LL + std::stoll(match[2]);
    return std::nullopt;
}

std::optional<long long> pollTime(const std::string& line)
{
    static const std::regex timeout(R"(\], \d+, (-?\d+)\))");
    std::smatch match;
    if (std::regex_search(line, match, timeout)) return std::stoll(match[1]) * 1'000'000LL;
    return std::nullopt;
}

// The program on an 80 x 25 pseudo-terminal under strace.
class TracedSession {
public:
    TracedSession(const std::string& calls, const std::string& inject = "")
        : traceFile_(scratchPath("trace")), session_(options(calls, inject))
    {}
    ~TracedSession() { std::remove(traceFile_.c_str()); }
    TracedSession(const TracedSession&) = delete;
    TracedSession& operator=(const TracedSession&) = delete;

    PtySession& session() { return session_; }
    std::vector<TracedCall> calls() const { return tracedCalls(fileContents(traceFile_)); }

private:
    SessionOptions options(const std::string& calls, const std::string& inject) const
    {
        SessionOptions options = programOptions();
        options.prefix = straceCommand(traceFile_, calls, inject);
        // The clean run counts the calls up to the wait, and the storm
        // begins at that count: a terminal that answers the questions at
        // start in one read or in two, as the machine's load has it, would
        // shift the count. One that never answers makes the same calls in
        // every run.
        options.answers = TerminalAnswers::never;
        return options;
    }

    std::string traceFile_;
    PtySession session_;
};

// Waits up to 5 s for the trace to show a call that `chosen` picks (strace
// writes each call as it begins, and completes its line when it returns),
// and gives its use number; 0 if none came.
int awaitedUse(const TracedSession& session, bool (*chosen)(const std::string& line))
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
        const std::vector<TracedCall> calls = session.calls();
        const auto call = std::find_if(calls.begin(), calls.end(), [&](const TracedCall& c) { return chosen(c.line); });
        if (call != calls.end())
            return useNumber(calls, call->name, [&](const std::string& line) { return line == call->line; });
        ::usleep(10'000);
    } while (std::chrono::steady_clock::now() < giveUp);
    return 0;
}

// One wait, and how a session comes to it.
struct Wait {
    const char* name;
    const char* calls;  // the system calls the wait is made of, as strace names them
    // The calls of the wait itself, among those.
    bool (*isTheWait)(const std::string& line);
    // The time each call is given, in nanoseconds.
    std::optional<long long> (*timeGiven)(const std::string& line);
    long long limit;  // the wait's whole time, in nanoseconds
    // The call from which on each call fails: the wait's first, or the call
    // that the signal below interrupts.
    bool (*startsTheStorm)(const std::string& line);
    // A signal that strace sends with each failed call, for the handler's
    // wait; 0 for none.
    int signal;
    // The wait's last call is given no time at all: the wait for what
    // follows an Esc still takes what has come by its deadline. (The others
    // stop without a last call once the time is up.)
    bool lastGivenNoTime;
    // Brings the session to the wait, and shows that the program has gone on
    // past it.
    void (*comeToTheWait)(PtySession& session);
    testing::AssertionResult (*goneOn)(PtySession& session);
};

void PrintTo(const Wait& wait, std::ostream* out) { *out << wait.name; }

// A division by zero: the error report, then the key pause.
void comeToTheKeyPause(PtySession& session)
{
    if (session.waitFor([&] { return questionOnRow(session, 18); }, "the first question"))
        session.type("ACME\r80\r0\r20\r");
}

testing::AssertionResult keyPauseTakesAKey(PtySession& session)
{
    if (auto shown = session.waitForText("Hit any key to return to system"); !shown) return shown;
    // Keys typed during the idle wait are thrown away; this one comes after.
    session.waitForQuiet(std::chrono::milliseconds(600));
    session.type("x");
    const ExitStatus status = session.waitForExit();
    if (status.exitedWith(1)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the key pause did not end the run: " << status.describe();
}

// A character typed, then Esc alone: the wait for what may follow it.
void comeToTheEscWait(PtySession& session)
{
    if (!session.waitFor([&] { return questionOnRow(session, 18); }, "the first question")) return;
    session.type("A");
    if (session.waitForCursor(18, 4)) session.type("\x1b");
}

// Esc alone erases the answer: its wait has ended.
testing::AssertionResult escErasedTheAnswer(PtySession& session)
{
    return session.waitFor([&] { return questionOnRow(session, 18); }, "the answer erased by Esc");
}

void comeToTheFirstQuestion(PtySession& session)
{
    session.waitFor([&] { return questionOnRow(session, 18); }, "the first question");
}

// SIGTERM during line entry: the handler gives the terminal back, and the
// program dies of the signal. Under the storm the handler's wait for room
// for the restore runs out its time, and the restore is left unwritten.
testing::AssertionResult endedBySigterm(PtySession& session)
{
    const ExitStatus status = session.waitForExit();
    if (status.kind != ExitStatus::signalled || status.signal != SIGTERM)
        return testing::AssertionFailure() << "not ended by SIGTERM: " << status.describe();
    if (!sameSettings(session.settingsNow(), session.settingsAtStart()))
        return testing::AssertionFailure() << "the settings are not given back";
    return testing::AssertionSuccess();
}

bool anySleep(const std::string&) { return true; }

// The wait for a key with a limit: the one after an Esc.
bool escWaitPoll(const std::string& line)
{
    return line.starts_with("poll([{fd=0, events=POLLIN}, {fd=") && line.find("], 2, -1") == std::string::npos;
}

bool keyWaitPoll(const std::string& line)
{
    return line.starts_with("poll([{fd=0, events=POLLIN}, {fd=") && line.find("], 2, -1") != std::string::npos;
}

bool restorePoll(const std::string& line) { return line.starts_with("poll([{fd=1, events=POLLOUT}]"); }

const Wait waits[] = {
    {"KeyPauseIdleWait", "nanosleep,clock_nanosleep", anySleep, sleepTime, 150'000'000, anySleep, 0, false,
     comeToTheKeyPause, keyPauseTakesAKey},
    {"EscWait", "poll", escWaitPoll, pollTime, 50'000'000, escWaitPoll, 0, true, comeToTheEscWait, escErasedTheAnswer},
    {"SignalRestoreWait", "poll", restorePoll, pollTime, 300'000'000, keyWaitPoll, SIGTERM, false,
     comeToTheFirstQuestion, endedBySigterm},
};

class InterruptedWaitTest : public ::testing::TestWithParam<Wait> {};

TEST_P(InterruptedWaitTest, EndsOnTime)
{
    const Wait& wait = GetParam();
    ASSERT_NE(std::string_view(KELVARO_STRACE), "") << "strace is not installed; the test command installs it";
    int first = 0;
    {
        TracedSession clean(wait.calls);
        wait.comeToTheWait(clean.session());
        first = awaitedUse(clean, wait.startsTheStorm);
    }
    ASSERT_GT(first, 0) << "the clean run never comes to the call";

    std::string inject = std::string(wait.calls) + ":error=EINTR";
    if (wait.signal != 0) inject += ":signal=" + std::to_string(wait.signal);
    inject += ":when=" + std::to_string(first) + "+";
    TracedSession run(wait.calls, inject);
    wait.comeToTheWait(run.session());
    EXPECT_TRUE(wait.goneOn(run.session())) << "the wait never ended";

    std::vector<long long> given;
    for (const TracedCall& call : run.calls())
        if (call.injected && wait.isTheWait(call.line))
            if (const auto time = wait.timeGiven(call.line)) given.push_back(*time);
    ASSERT_GE(given.size(), 2u) << "the storm never met the wait";
    // The whole time, less what passed before the first call (a poll's
    // milliseconds are rounded up, so that it never ends early): no call is
    // made between the two, so far less than a millisecond.
    EXPECT_LE(given.front(), wait.limit);
    EXPECT_GT(given.front(), wait.limit - 1'000'000) << "the first call was not given the whole time";
    EXPECT_LT(given.back(), given.front()) << "the time given never shrank";
    EXPECT_TRUE(std::is_sorted(given.rbegin(), given.rend())) << "a call was given more time than the one before";
    if (wait.lastGivenNoTime) {
        EXPECT_EQ(given.back(), 0) << "the wait ended before its time was up";
    }
}

INSTANTIATE_TEST_SUITE_P(Waits, InterruptedWaitTest, ::testing::ValuesIn(waits),
                         [](const ::testing::TestParamInfo<Wait>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvaro::test
