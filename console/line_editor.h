#pragma once
// Line entry: the answer line and its editor. The editor works at the screen
// cursor, draws the answer where writeChar would put it, and returns the
// answer line when Enter is pressed. A break (Ctrl+C), the end of redirected
// standard input and a terminal that is gone leave it by exception.
#include <array>
#include <cstdint>
#include <string_view>

#include "console/console.h"

namespace kelvaro {

inline constexpr int answerLineCapacity = 255;

// The characters typed for one attempt: one fixed buffer of 255 characters
// and a terminator, so that entry never allocates.
struct AnswerLine {
    std::array<char, answerLineCapacity + 1> chars{};
    int length = 0;

    std::string_view text() const { return {chars.data(), static_cast<std::size_t>(length)}; }
};

// Starts with an empty answer line, cursor index 0 and insert mode off.
// Returns a view of answer's characters once Enter is pressed.
// Throws BreakRequested (Ctrl+C), RunTimeError{62} (no more input),
// TerminalGone (the keyboard is gone).
std::string_view editAnswerLine(Console& console, AnswerLine& answer);

}  // namespace kelvaro
