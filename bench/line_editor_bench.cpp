// Line entry's output: the bytes a terminal receives per character typed at
// the end of an answer (the aim is at most 2 on average), and a paste of
// 10,000 characters (the line keeps 255): its time, beside the same
// characters typed one at a time, and its number of writes, one per batch.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "console/line_editor.h"
#include "terminal/byte_sink.h"

namespace {

using namespace kelvaro;

// Counts the bytes and writes, and the bytes of the display cursor's hide
// and show sequences around each update, which the renderer adds.
class CountingSink final : public ByteSink {
public:
    void write(std::string_view bytes) override
    {
        count += bytes.size();
        ++writes;
        for (std::string_view sequence : {std::string_view("\x1b[?25l"), std::string_view("\x1b[?25h")})
            for (std::size_t at = bytes.find(sequence); at != std::string_view::npos; at = bytes.find(sequence, at + 1))
                cursorBracket += sequence.size();
    }
    std::size_t count = 0;
    std::size_t writes = 0;
    std::size_t cursorBracket = 0;
};

// The keys of one answer, either each typed while line entry waits, or all
// typed ahead at once (a paste).
class BenchKeys final : public KeySource {
public:
    BenchKeys(const std::vector<Key>& keys, bool typedAhead) : keys_(keys), typedAhead_(typedAhead) {}
    Key readKey() override { return next_ < keys_.size() ? keys_[next_++] : keyEndOfInput; }
    bool keyWaiting() override { return typedAhead_ && next_ < keys_.size(); }
    void discardTypeAhead() override {}

private:
    const std::vector<Key>& keys_;
    bool typedAhead_;
    std::size_t next_ = 0;
};

TerminalInfo terminal80x25()
{
    TerminalInfo info;
    info.stdinIsTerminal = info.stdoutIsTerminal = info.canPositionCursor = true;
    info.columns = 80;
    info.rows = 25;
    return info;
}

std::vector<Key> answerOf(std::size_t characters)
{
    std::vector<Key> keys;
    for (std::size_t i = 0; i < characters; ++i) keys.push_back(Key('a' + static_cast<int>(i % 26)));
    keys.push_back(Key(13));
    return keys;
}

struct Entry {
    std::size_t bytes = 0;
    std::size_t writes = 0;
    std::size_t cursorBracket = 0;
};

// One answer typed at "? " on a fresh screen; counts what reaches the
// terminal after the screen's first picture.
Entry enter(const std::vector<Key>& keys, bool typedAhead)
{
    CountingSink terminal;
    Screen screen;
    screen.initScreen(terminal80x25(), terminal);
    screen.clearScreen();
    screen.writeChar('?');
    screen.writeChar(' ');
    screen.flush();
    Entry before{terminal.count, terminal.writes, terminal.cursorBracket};
    BenchKeys source(keys, typedAhead);
    Console console{screen, source};
    AnswerLine answer;
    benchmark::DoNotOptimize(editAnswerLine(console, answer));
    screen.flush();
    return {terminal.count - before.bytes, terminal.writes - before.writes,
            terminal.cursorBracket - before.cursorBracket};
}

// Typing a 250-character answer one key at a time, over four screen lines:
// the bytes per character include the line wraps and the cursor shown at
// each wait.
void BM_BytesPerTypedCharacter(benchmark::State& state)
{
    const std::size_t characters = static_cast<std::size_t>(state.range(0));
    const std::vector<Key> keys = answerOf(characters);
    Entry entry;
    for (auto _ : state) entry = enter(keys, false);
    state.counters["bytesPerCharacter"] = static_cast<double>(entry.bytes) / static_cast<double>(characters);
    state.counters["withoutCursorBracket"] =
        static_cast<double>(entry.bytes - entry.cursorBracket) / static_cast<double>(characters);
    state.counters["writesPerCharacter"] = static_cast<double>(entry.writes) / static_cast<double>(characters);
}
BENCHMARK(BM_BytesPerTypedCharacter)->Arg(10)->Arg(78)->Arg(250);

void BM_Paste10000(benchmark::State& state)
{
    const std::vector<Key> keys = answerOf(10000);
    Entry entry;
    for (auto _ : state) entry = enter(keys, true);
    state.counters["writes"] = static_cast<double>(entry.writes);
    state.counters["bytes"] = static_cast<double>(entry.bytes);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 10000);
}
BENCHMARK(BM_Paste10000)->Unit(benchmark::kMicrosecond);

// The same 10,000 characters, each drawn and shown on its own: the paste's
// time is read against this one, measured in the same run.
void BM_Typed10000OneAtATime(benchmark::State& state)
{
    const std::vector<Key> keys = answerOf(10000);
    Entry entry;
    for (auto _ : state) entry = enter(keys, false);
    state.counters["writes"] = static_cast<double>(entry.writes);
    state.counters["bytes"] = static_cast<double>(entry.bytes);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 10000);
}
BENCHMARK(BM_Typed10000OneAtATime)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
