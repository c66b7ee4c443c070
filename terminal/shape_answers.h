#pragma once
// The terminal's own cursor shape, asked for at start so that every end and
// stop can give it back: the user's terminal may have a steady bar or
// underline of its own (a resource, or the shell set it), which the
// terminal's default (CSI 0 SP q) would not bring back. Whether to ask, and
// how its answers are told from the keys typed meanwhile; the host asks and
// waits (host/posix/shape_question.h).
#include <optional>
#include <string>
#include <string_view>

#include "terminal/terminal.h"

namespace kelvaro {

// How long the terminal gets to answer. A terminal answers at once, within
// one round trip; one that says nothing costs the user this much at start.
inline constexpr int kShapeAnswerMilliseconds = 100;

// The highest cursor style of CSI n SP q (DECSCUSR): 0 the terminal's
// default, 1 to 6 a blinking and a steady block, underline and bar.
inline constexpr int kMaxCursorStyle = 6;

// Whether the terminal is asked: both standard handles are the terminal (its
// answers come on the keyboard), it shows the screen, and it takes CSI n SP
// q (the Linux console has its own shapes).
bool mayAskCursorStyle(const TerminalInfo& terminal);

// Picks the terminal's two answers out of what comes from it meanwhile: all
// else is keys typed ahead, kept in the order typed. An answer is known by
// its form: DCS digit $ r ... ST for the style, CSI ? digits and ; c for the
// device attributes; anything that leaves that form is keys (an arrow key's
// ESC [ D among them).
class ShapeAnswerReader {
public:
    // Bytes as they come, in pieces of any size; the keys among them are
    // appended to keys.
    void feed(std::string_view bytes, std::string& keys);
    // The wait is over: an answer begun and not ended was keys after all.
    void finish(std::string& keys);
    // The device attributes have come: so has the style, if it comes at all.
    bool answered() const { return answered_; }
    // The style the terminal reported, 0 to kMaxCursorStyle; none when it did
    // not say (it does not know the question, or no answer came).
    std::optional<int> cursorStyle() const { return style_; }

private:
    void take(char byte, std::string& keys);
    void endAnswer();

    std::string held_;  // the start of what may be an answer
    bool answered_ = false;
    std::optional<int> style_;
};

}  // namespace kelvaro
