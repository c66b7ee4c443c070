// Bytes the renderer sends, against what the user sees. The ratios are
// reported as counters; time is reported too but is not the point.
//   paint: bytes for a freshly painted screen of 24 text lines per visible
//          (non-blank) character; target at most 1.3.
//   scroll: bytes for one scroll of the text window and its new line beyond
//          that line's text; target at most 16.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "support/expected_screens.h"
#include "terminal/byte_sink.h"
#include "terminal/renderer.h"
#include "terminal/terminal.h"

namespace kelvaro {
namespace {

// The screens painted are the tests' expected screens: the title screen as
// it stands after the fourth answer, and the report screen while the repeat
// answer is typed, its first two blank lines scrolled away. 24 lines each.
constexpr std::size_t screenLineCount = 24;

std::vector<std::string> titleScreen()
{
    std::vector<std::string> lines = test::titleScreenLines();
    for (const std::string& line : test::titleAnswerLines("IBM", "123.5", "180", "97.25")) lines.push_back(line);
    return lines;
}

std::vector<std::string> reportScreen()
{
    std::vector<std::string> lines{""};
    for (const std::string& line :
         test::reportScreenLines("IBM is, at this time, selling for 123.5", " 31.38889", " 21.25506"))
        lines.push_back(line);
    lines.push_back("? Y");
    return lines;
}

// 0 the title screen, 1 the report screen.
const std::vector<std::string>& screenLines(std::int64_t which)
{
    static const std::vector<std::string> screens[] = {titleScreen(), reportScreen()};
    const std::vector<std::string>& lines = screens[which];
    if (lines.size() != screenLineCount) {
        std::fputs("renderer_bench: an expected screen is no longer 24 lines\n", stderr);
        std::abort();
    }
    return lines;
}

constexpr int width = 80;
constexpr int height = 25;

struct Model {
    std::vector<std::uint8_t> cells = std::vector<std::uint8_t>(width * height, ' ');
    void line(int number, std::string_view text)
    {
        std::uint8_t* row = &cells[static_cast<std::size_t>((number - 1) * width)];
        std::fill_n(row, width, ' ');
        std::memcpy(row, text.data(), std::min<std::size_t>(text.size(), width));
    }
    void scrollTextWindow()
    {
        std::memmove(cells.data(), cells.data() + width, static_cast<std::size_t>(width * (height - 2)));
        std::fill_n(&cells[static_cast<std::size_t>(width * (height - 2))], width, ' ');
    }
    Frame frame() const
    {
        Frame f;
        f.width = width;
        f.height = height;
        f.cells = cells.data();
        f.cursorLine = 24;
        f.cursorColumn = 1;
        return f;
    }
};

// From the first to the last non-blank character: what must be written.
std::size_t visibleSpan(std::string_view line)
{
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos) return 0;
    return line.find_last_not_of(' ') - first + 1;
}

struct TextCounts {
    double visible = 0;  // non-blank characters
    double spans = 0;    // characters from each line's first to its last non-blank
};

TextCounts countText(const std::vector<std::string>& lines)
{
    TextCounts counts;
    for (std::size_t n = 0; n < screenLineCount; ++n) {
        counts.visible +=
            static_cast<double>(std::count_if(lines[n].begin(), lines[n].end(), [](char c) { return c != ' '; }));
        counts.spans += static_cast<double>(visibleSpan(lines[n]));
    }
    return counts;
}

void reportPaint(benchmark::State& state, std::size_t bytes, const std::vector<std::string>& lines)
{
    const TextCounts counts = countText(lines);
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["visible"] = counts.visible;
    state.counters["bytesPerVisible"] = static_cast<double>(bytes) / counts.visible;
    state.counters["bytesPerSpanChar"] = static_cast<double>(bytes) / counts.spans;
}

// The first paint of a screen on a terminal in an unknown state.
void paintScreen(benchmark::State& state)
{
    const std::vector<std::string>& lines = screenLines(state.range(0));
    const bool utf8 = state.range(1) != 0;
    Model model;
    for (std::size_t n = 0; n < screenLineCount; ++n) model.line(static_cast<int>(n) + 1, lines[n]);
    std::size_t bytes = 0;
    for (auto _ : state) {
        StringSink terminal;
        Renderer renderer(terminal, width, height, utf8);
        renderer.update(model.frame());
        bytes = terminal.bytes().size();
        benchmark::DoNotOptimize(terminal.bytes().data());
    }
    reportPaint(state, bytes, lines);
}
BENCHMARK(paintScreen)->ArgsProduct({{0, 1}, {1, 0}})->ArgNames({"report", "utf8"});

// The program's way: a screen shown before, cleared, each line a text item
// ended by a line end, then one update.
void repaintThroughScreen(benchmark::State& state)
{
    const std::vector<std::string>& lines = screenLines(state.range(0));
    // Alternated with the other screen, so every pass repaints.
    const std::vector<std::string>& other = screenLines(1 - state.range(0));
    TerminalInfo info;
    info.stdinIsTerminal = info.stdoutIsTerminal = info.canPositionCursor = info.utf8 = true;
    info.columns = width;
    info.rows = height;
    StringSink terminal;
    Screen screen;
    screen.initScreen(info, terminal);
    std::size_t bytes = 0;
    int pass = 0;
    for (auto _ : state) {
        for (const std::vector<std::string>* shown : {&other, &lines}) {
            terminal.bytes().clear();
            screen.clearScreen();
            for (std::size_t n = 0; n + 1 < screenLineCount; ++n) screen.printText((*shown)[n], Separator::endOfLine);
            screen.printText((*shown)[screenLineCount - 1], Separator::semicolon);
            screen.flush();
        }
        bytes = terminal.bytes().size();
        ++pass;
    }
    reportPaint(state, bytes, lines);
}
BENCHMARK(repaintThroughScreen)->Arg(0)->Arg(1)->ArgName("report");

// One scroll of the text window with a new last line, as a line end on line
// 24 makes it.
void scrollTextWindow(benchmark::State& state)
{
    const std::vector<std::string>& lines = screenLines(1);
    Model model;
    for (std::size_t n = 0; n < screenLineCount; ++n) model.line(static_cast<int>(n) + 1, lines[n]);
    StringSink terminal;
    Renderer renderer(terminal, width, height, true);
    renderer.update(model.frame());
    // The first scroll also sets the terminal's scroll region, once.
    model.scrollTextWindow();
    renderer.noteScroll(height - 1);
    renderer.update(model.frame());
    std::size_t bytes = 0, text = 0, scrolls = 0;
    for (auto _ : state) {
        const std::string_view line = lines[scrolls % screenLineCount];
        terminal.bytes().clear();
        model.scrollTextWindow();
        renderer.noteScroll(height - 1);
        model.line(height - 1, line);
        renderer.update(model.frame());
        bytes += terminal.bytes().size();
        text += visibleSpan(line);
        ++scrolls;
    }
    state.counters["bytesPerScroll"] = static_cast<double>(bytes) / static_cast<double>(scrolls);
    // Beyond the new line's own characters (the target is 16 at most).
    state.counters["beyondText"] = static_cast<double>(bytes - std::min(bytes, text)) / static_cast<double>(scrolls);
}
BENCHMARK(scrollTextWindow);

}  // namespace
}  // namespace kelvaro

BENCHMARK_MAIN();
