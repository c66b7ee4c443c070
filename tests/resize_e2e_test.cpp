// A terminal of any size, at start and resized while the program runs, as a
// user sees it: the screen is 80 x 25 (24 lines on a terminal of 24 rows at
// start) and keeps that geometry; a narrower terminal shows its left
// columns, a shorter one its top lines or the band ending at the cursor's
// line, whether it started so or was made so; made large enough, the whole
// screen is there.
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "support/expected_screens.h"
#include "support/pty_session.h"

namespace kelvaro::test {
namespace {

constexpr int screenLines = 25;
constexpr const char* legend = "1       2       3       4       5       6       7       8       9       10";

// The lines of the title screen with the given prompt lines from line 18 on.
std::vector<std::string> titleModel(const std::vector<std::string>& fromLine18, int lines = screenLines)
{
    std::vector<std::string> model = titleScreenLines();
    model.insert(model.end(), fromLine18.begin(), fromLine18.end());
    model.resize(static_cast<std::size_t>(lines));
    return model;
}

// The report screen while the repeat question waits, the typed answer after
// the prompt: its 26 lines end on the text window's last line (lines 3 to
// 26 on lines 1 to 24 of a 25-line screen), the bottom line blank.
std::vector<std::string> reportModel(const std::string& answer, int lines = screenLines,
                                     const std::string& name = "IBM")
{
    std::vector<std::string> report{"", "", ""};
    for (const std::string& line :
         reportScreenLines(name + " is, at this time, selling for 123.5", " 31.38889", " 21.25506"))
        report.push_back(line);
    std::string prompt = "?";
    if (!answer.empty()) prompt.append(" ").append(answer);
    report.push_back(prompt);
    std::vector<std::string> model(report.end() - (lines - 1), report.end());
    model.emplace_back();
    return model;
}

const std::vector<std::string> threeAnswers = {
    "? IBM", "  Enter present value of this stock", "? 123.5", "  5 year HIGH", "? 180", "  5 year LOW", "?"};
const std::vector<std::string> fourAnswers = {
    "? IBM", "  Enter present value of this stock", "? 123.5", "  5 year HIGH", "? 180", "  5 year LOW", "? 97.25"};

// What a terminal of the session's size shows of the model: the lines from
// top + 1 on, each cut at the terminal's last column.
bool showsBand(const PtySession& session, const std::vector<std::string>& model, int top)
{
    const int columns = session.screen().columns();
    for (int row = 1; row <= session.screen().rows(); ++row) {
        const int line = top + row;
        std::string expected = line <= static_cast<int>(model.size()) ? model[static_cast<std::size_t>(line - 1)] : "";
        if (expected.size() > static_cast<std::size_t>(columns)) expected.resize(static_cast<std::size_t>(columns));
        expected.erase(expected.find_last_not_of(' ') + 1);
        if (session.row(row) != expected) return false;
    }
    return true;
}

// Waits for the band and the cursor; with `since`, also for output beyond
// that many bytes, so that an emulator that cut its cells itself on a resize
// is not taken for the program's answer to it.
testing::AssertionResult waitForBand(PtySession& session, const std::vector<std::string>& model, int top, int cursorRow,
                                     int cursorColumn, std::size_t since = 0)
{
    return session.waitFor(
        [&] {
            return session.output().size() > since && showsBand(session, model, top) &&
                   session.cursorLine() == cursorRow && session.cursorColumn() == cursorColumn;
        },
        "lines " + std::to_string(top + 1) + " on, cursor at " + std::to_string(cursorRow) + "," +
            std::to_string(cursorColumn));
}

class ResizeTest : public ::testing::Test {
protected:
    PtySession session{programOptions()};

    // The title screen with the answers typed, the cursor after the last.
    void typeAnswers(const std::string& keys, const std::vector<std::string>& fromLine18, int cursorLine,
                     int cursorColumn)
    {
        ASSERT_TRUE(session.waitForCursor(18, 3));
        session.type(keys);
        ASSERT_TRUE(waitForBand(session, titleModel(fromLine18), 0, cursorLine, cursorColumn));
    }

    // A new size, then the program's picture for it.
    testing::AssertionResult resize(int columns, int rows, const std::vector<std::string>& model, int top,
                                    int cursorRow, int cursorColumn)
    {
        const std::size_t before = session.output().size();
        session.resize(columns, rows);
        return waitForBand(session, model, top, cursorRow, cursorColumn, before);
    }
};

TEST_F(ResizeTest, NarrowerShowsTheLeftColumnsAndNothingWraps)
{
    ASSERT_NO_FATAL_FAILURE(typeAnswers("IBM", {"? IBM"}, 18, 6));
    const std::size_t scrolledBefore = session.screen().scrolledOff().size();
    ASSERT_TRUE(resize(50, 25, titleModel({"? IBM"}), 0, 18, 6));
    // Output after the resize is cut at the edge too, and a typed answer
    // past it keeps the cursor on the last column.
    session.type("\r123.5\r180\r97.25");
    ASSERT_TRUE(waitForBand(session, titleModel(fourAnswers), 0, 24, 8));
    session.type(std::string(60, '7'));
    std::vector<std::string> longAnswer = fourAnswers;
    longAnswer.back() += std::string(60, '7');
    ASSERT_TRUE(waitForBand(session, titleModel(longAnswer), 0, 24, 50));
    EXPECT_EQ(session.screen().scrolledOff().size(), scrolledBefore) << "the terminal scrolled by itself";
}

TEST_F(ResizeTest, ShorterShowsTheBandEndingAtTheCursorsLine)
{
    ASSERT_NO_FATAL_FAILURE(typeAnswers("IBM\r123.5\r180\r", threeAnswers, 24, 3));
    // The cursor on line 24: lines 5 to 24 on the terminal's 20 rows.
    ASSERT_TRUE(resize(80, 20, titleModel(threeAnswers), 4, 20, 3));
    // The report clears the screen, starts at the top and scrolls twice.
    session.type("97.25\r");
    ASSERT_TRUE(waitForBand(session, reportModel(""), 4, 20, 3));
    session.type("n");
    ASSERT_TRUE(waitForBand(session, reportModel("n"), 4, 20, 4));
    // The top lines while the cursor is within them.
    ASSERT_TRUE(resize(80, 24, reportModel("n"), 0, 24, 4));
}

TEST_F(ResizeTest, OneLineShorterNeverDrawsTheLegendOverTheText)
{
    ASSERT_NO_FATAL_FAILURE(typeAnswers("IBM\r123.5\r180\r", threeAnswers, 24, 3));
    ASSERT_TRUE(resize(80, 24, titleModel(threeAnswers), 0, 24, 3));
    // The legend on the bottom line, which the terminal has no row for.
    session.type("\x14"
                 "97.25");
    ASSERT_TRUE(waitForBand(session, titleModel(fourAnswers), 0, 24, 8));
    // The report shows nothing of the title screen.
    session.type("\r");
    ASSERT_TRUE(waitForBand(session, reportModel(""), 0, 24, 3));
    // Made tall enough again, the legend is where it belongs.
    std::vector<std::string> withLegend = reportModel("");
    withLegend.back() = legend;
    ASSERT_TRUE(resize(80, 25, withLegend, 0, 24, 3));
}

TEST_F(ResizeTest, GrownBackShowsTheWholeScreenExactly)
{
    const std::vector<std::string> twoAnswers = {"? IBM", "  Enter present value of this stock", "? 123.5"};
    ASSERT_NO_FATAL_FAILURE(typeAnswers("IBM\r123.5", twoAnswers, 20, 8));
    // Smaller in both directions: the emulator loses the cells outside.
    ASSERT_TRUE(resize(30, 12, titleModel(twoAnswers), 8, 12, 8));
    ASSERT_TRUE(resize(80, 25, titleModel(twoAnswers), 0, 20, 8));
    session.type("\r");
    std::vector<std::string> next = twoAnswers;
    next.insert(next.end(), {"  5 year HIGH", "?"});
    ASSERT_TRUE(waitForBand(session, titleModel(next), 0, 22, 3));
}

// ---- sizes at start ----

// A terminal of each size from the start, on the title screen and on the
// report with the legend on: the view of the screen that a terminal made
// that small while running shows, then, grown to 80 x 25, the whole screen.

// The report's name line fills all 80 columns, its present value's blank
// in the last: a line of 79 would take the value to a line of its own.
const std::string longName = "INTERNATIONAL BUSINESS MACHINES CORPORATION";
struct StartSize {
    int columns, rows;
};
void PrintTo(const StartSize& size, std::ostream* os) { *os << size.columns << "x" << size.rows; }
enum class Shown { titleScreen, reportWithLegend };
void PrintTo(Shown shown, std::ostream* os)
{
    *os << (shown == Shown::titleScreen ? "the title screen" : "the report with the legend");
}
using StartCase = std::tuple<StartSize, Shown>;

std::string caseName(const testing::TestParamInfo<StartCase>& info)
{
    const auto [size, shown] = info.param;
    return std::to_string(size.columns) + "x" + std::to_string(size.rows) +
           (shown == Shown::titleScreen ? "_TitleScreen" : "_ReportWithLegend");
}

class StartSizeTest : public testing::TestWithParam<StartCase> {};

TEST_P(StartSizeTest, ShowsTheViewOfTheScreenThenAllOfIt)
{
    const auto [size, shown] = GetParam();
    // Only a terminal of 24 rows at start has a screen of 24 lines.
    const int lines = size.rows == 24 ? 24 : screenLines;
    std::vector<std::string> model;
    int cursorLine = 0;
    if (shown == Shown::titleScreen) {
        model = titleModel({"?"}, lines);
        cursorLine = 18;
    } else {
        model = reportModel("", lines, longName);
        model.back() = legend;
        cursorLine = lines - 1;
    }

    SessionOptions options = programOptions();
    options.columns = size.columns;
    options.rows = size.rows;
    PtySession session(options);
    // The title screen waits at the first question, wherever the band is.
    const int titleTop = std::max(0, 18 - std::min(size.rows, lines));
    ASSERT_TRUE(waitForBand(session, titleModel({"?"}, lines), titleTop, 18 - titleTop, std::min(3, size.columns)));
    if (shown == Shown::reportWithLegend) {
        session.type("\x14" + longName + "\r123.5\r180\r97.25\r");
        // A view of one cell looks the same on both screens: the report is
        // given the time to be drawn.
        session.waitForQuiet();
    }
    const int top = std::max(0, cursorLine - std::min(size.rows, lines));
    ASSERT_TRUE(waitForBand(session, model, top, cursorLine - top, std::min(3, size.columns)));
    if (size.columns >= 80 && size.rows >= 25) return;  // the whole screen already

    // Grown: everything is there, and nothing else; a screen of 24 lines
    // stays one, with a blank row below it.
    const std::size_t before = session.output().size();
    session.resize(80, 25);
    ASSERT_TRUE(waitForBand(session, model, 0, cursorLine, 3, before));
}

INSTANTIATE_TEST_SUITE_P(Sizes, StartSizeTest,
                         testing::Combine(testing::Values(StartSize{80, 25}, StartSize{80, 24}, StartSize{79, 25},
                                                          StartSize{60, 25}, StartSize{80, 15}, StartSize{40, 10},
                                                          StartSize{1, 1}, StartSize{132, 43}),
                                          testing::Values(Shown::titleScreen, Shown::reportWithLegend)),
                         caseName);

// The answers from a pipe whose writer waits, the screen on the terminal: a
// resize that comes while the report screen is still being written (the
// terminal takes no output for a while) is repainted as soon as the
// program waits for its next answer, before the writer sends one.
TEST(ResizeWithAnswersFromAPipe, AResizeDuringAWriteIsRepaintedWhileTheNextAnswerIsAwaited)
{
    char directory[] = "/tmp/kelvaro-fifo-XXXXXX";
    ASSERT_NE(::mkdtemp(directory), nullptr);
    const std::string fifo = std::string(directory) + "/answers";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Open for both: this open does not wait for a reader, nor the
    // program's for a writer.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    auto send = [writer](std::string_view answers) {
        return ::write(writer, answers.data(), answers.size()) == static_cast<ssize_t>(answers.size());
    };
    SessionOptions options = programOptions();
    options.stdinFile = fifo;
    {
        PtySession session{options};
        ASSERT_TRUE(send("IBM\n123.5\n180\n"));
        ASSERT_TRUE(waitForBand(session, titleModel(threeAnswers), 0, 24, 3));
        session.suspendOutput(true);
        ASSERT_TRUE(send("97.25\n"));
        session.waitForQuiet(300ms);  // the report screen waits to be written
        const std::size_t before = session.output().size();
        session.resize(80, 20);
        session.waitForQuiet(100ms);
        session.suspendOutput(false);
        // Lines 5 to 24 on the 20 rows, the cursor after the repeat prompt.
        EXPECT_TRUE(waitForBand(session, reportModel(""), 4, 20, 3, before));
        ASSERT_TRUE(send("N\n"));
        EXPECT_TRUE(session.waitForExit().exitedWith(0));
    }
    ::close(writer);
    ::unlink(fifo.c_str());
    ::rmdir(directory);
}

}  // namespace
}  // namespace kelvaro::test
