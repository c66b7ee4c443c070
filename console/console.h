#pragma once
// The console as the dialogue meets it: the screen and the keys.
#include "console/screen.h"
#include "platform/byte_sink.h"
#include "platform/key_source.h"

namespace kelvaro {

struct Console {
    Screen& screen;
    KeySource& keys;
    // The terminal the user types on when standard output is redirected and
    // the keys come from a terminal: the editor shows the answer there, and
    // the bell goes there. Null when there is no such terminal.
    ByteSink* keyboardTerminal = nullptr;
    // The stream is that same terminal (one that cannot position its cursor,
    // TERM=dumb): the echo of an answer is what the user reads, and the
    // stream's copy is written over it rather than after it.
    bool streamIsKeyboardTerminal = false;
};

}  // namespace kelvaro
