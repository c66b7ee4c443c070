#pragma once
// Asking the terminal for its cursor's shape at start, and waiting for the
// answer on the keyboard (terminal/shape_answers.h tells the answers from
// the keys).
#include <optional>
#include <string>

#include "terminal/byte_sink.h"
#include "terminal/shape_answers.h"

namespace kelvaro {

struct ShapeAnswer {
    std::optional<int> cursorStyle;
    std::string typedAhead;     // the keys that came during the wait
    bool terminalGone = false;  // the keyboard could not be read or waited on
    // Why, when that was no hang-up (ENOMEM, EBADF ...): the errno, which
    // the program reports once it has ended, as the keyboard's own.
    int readError = 0;
};

// Asks the terminal (the display) for its cursor's style, then for its
// device attributes, and waits for their answers on the keyboard, at most
// timeoutMs in all. A failed write throws WriteFailed.
ShapeAnswer askCursorStyle(int keyboardFd, ByteSink& display, int timeoutMs = kShapeAnswerMilliseconds);

}  // namespace kelvaro
