#pragma once
// The console as the dialogue meets it: the screen and the keys.
#include <memory>

#include "console/answer_line.h"
#include "console/console_output.h"
#include "console/screen.h"
#include "console/stream_output.h"
#include "terminal/byte_sink.h"
#include "terminal/key_source.h"
#include "terminal/terminal.h"

namespace kelvaro {

// Standard output as start-up finds it: the screen model on a terminal that
// can show one, a byte stream otherwise. Decided once; owns the one chosen.
class StandardOutput {
public:
    StandardOutput(const TerminalInfo& terminal, ByteSink& sink)
    {
        if (Screen::canShow(terminal)) {
            screen_ = std::make_unique<Screen>();
            screen_->initScreen(terminal, sink);
        } else {
            stream_ = std::make_unique<StreamOutput>(terminal, sink);
        }
    }
    ConsoleOutput& output() { return screen_ ? static_cast<ConsoleOutput&>(*screen_) : *stream_; }
    // The screen model; null for stream output.
    Screen* screen() { return screen_.get(); }
    // The stream output; null for the screen model.
    StreamOutput* stream() { return stream_.get(); }

private:
    std::unique_ptr<Screen> screen_;
    std::unique_ptr<StreamOutput> stream_;
};

// The output is one of two kinds, and held three ways: as the operations
// every output has, and as the kind it is, for line entry, which draws an
// answer on each kind in its own way.
struct Console {
    Console(Screen& screen, KeySource& keys, ByteSink* keyboardTerminal = nullptr)
        : output(screen), outputAsScreen(&screen), keys(keys), keyboardTerminal(keyboardTerminal)
    {}
    Console(StreamOutput& stream, KeySource& keys, ByteSink* keyboardTerminal = nullptr)
        : output(stream), outputAsStream(&stream), keys(keys), keyboardTerminal(keyboardTerminal)
    {}
    Console(StandardOutput& standardOutput, KeySource& keys, ByteSink* keyboardTerminal = nullptr)
        : output(standardOutput.output()), outputAsScreen(standardOutput.screen()),
          outputAsStream(standardOutput.stream()), keys(keys), keyboardTerminal(keyboardTerminal)
    {}

    // Where the dialogue, the input statement and the reports write.
    ConsoleOutput& output;
    // The same output when it is the screen model, which an answer is typed
    // into; null for stream output.
    Screen* outputAsScreen = nullptr;
    // The same output when it is the stream, which gets an answer once it is
    // accepted; null on the screen.
    StreamOutput* outputAsStream = nullptr;
    KeySource& keys;
    // The terminal the user types on when standard output is redirected and
    // the keys come from a terminal: the editor shows the answer there, and
    // the bell goes there. Null when there is no such terminal.
    ByteSink* keyboardTerminal = nullptr;
    // The echo there is in UTF-8 (the locale says so), as the screen would be.
    bool keyboardTerminalUtf8 = false;
    // The stream is that same terminal (one that cannot position its cursor,
    // TERM=dumb): the echo of an answer is what the user reads, and the
    // stream's copy is written over it rather than after it.
    bool streamIsKeyboardTerminal = false;
    // The answer line of every input statement, kept from one to the next:
    // line entry empties it for each attempt, so it is not cleared for each.
    AnswerLine answer;
};

}  // namespace kelvaro
