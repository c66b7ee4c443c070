#pragma once
// Line entry: the editor of the answer line. The editor works at the screen
// cursor, draws the answer where writeChar would put it, and returns the
// answer line when Enter is pressed. A break (Ctrl+C), the end of redirected
// standard input and a terminal that is gone leave it by exception.
#include <string_view>

#include "console/answer_line.h"
#include "console/console.h"

namespace kelvaro {

// Starts with an empty answer line, cursor index 0 and insert mode off.
// Returns a view of answer's characters once Enter is pressed.
// Throws BreakRequested (Ctrl+C), RunTimeError{62} (no more input),
// TerminalGone (the keyboard is gone).
std::string_view editAnswerLine(Console& console, AnswerLine& answer);

}  // namespace kelvaro
