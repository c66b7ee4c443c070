#include "terminal/shape_answers.h"

namespace kelvaro {
namespace {

constexpr char kEsc = '\x1b';

// Longer than any answer to these questions: what runs on past it is keys.
constexpr std::size_t kMaxStyleAnswer = 16;       // ESC P 1 $ r 2 SP q ESC backslash is 10
constexpr std::size_t kMaxAttributesAnswer = 64;  // ESC [ ? 62 ; 22 ; 52 c and the like

enum class Form { partial, styleAnswer, attributesAnswer, keys };

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// DCS digit $ r, the report's bytes, ST.
Form styleAnswerForm(std::string_view held)
{
    if (held.size() > kMaxStyleAnswer) return Form::keys;
    constexpr std::string_view report = "$r";
    for (std::size_t i = 2; i < held.size(); ++i) {
        const char c = held[i];
        const bool fits = i == 2                ? isDigit(c)
                          : i < 3 + report.size() ? c == report[i - 3]
                          : held[i - 1] == kEsc   ? c == '\\'
                                                  : c == kEsc || (c >= ' ' && c <= '~');
        if (!fits) return Form::keys;
    }
    constexpr std::size_t shortest = std::string_view("\x1bP0$r\x1b\\").size();
    return held.size() >= shortest && held.ends_with("\x1b\\") ? Form::styleAnswer : Form::partial;
}

// CSI ? digits and semicolons c.
Form attributesAnswerForm(std::string_view held)
{
    if (held.size() > kMaxAttributesAnswer) return Form::keys;
    for (std::size_t i = 2; i < held.size(); ++i) {
        const char c = held[i];
        if (i == 2 ? c == '?' : isDigit(c) || c == ';') continue;
        return i > 2 && c == 'c' && i + 1 == held.size() ? Form::attributesAnswer : Form::keys;
    }
    return Form::partial;
}

// held starts with ESC.
Form formOf(std::string_view held)
{
    if (held.size() < 2) return Form::partial;
    if (held[1] == 'P') return styleAnswerForm(held);
    if (held[1] == '[') return attributesAnswerForm(held);
    return Form::keys;
}

// The style in a complete answer: "1$r", a digit up to kMaxCursorStyle,
// " q". Any other report (0$r: the question is not known) says none.
std::optional<int> reportedStyle(std::string_view answer)
{
    const std::string_view report = answer.substr(2, answer.size() - 4);
    if (report.size() != 6 || !report.starts_with("1$r") || !report.ends_with(" q")) return std::nullopt;
    const int style = report[3] - '0';
    if (style < 0 || style > kMaxCursorStyle) return std::nullopt;
    return style;
}

}  // namespace

bool mayAskCursorStyle(const TerminalInfo& terminal)
{
    return terminal.stdinIsTerminal && terminal.stdoutIsTerminal && terminal.canPositionCursor &&
           !terminal.linuxConsole;
}

void ShapeAnswerReader::feed(std::string_view bytes, std::string& keys)
{
    for (char byte : bytes) take(byte, keys);
}

void ShapeAnswerReader::take(char byte, std::string& keys)
{
    if (held_.empty() && (answered_ || byte != kEsc)) {
        keys += byte;
        return;
    }
    held_ += byte;
    switch (formOf(held_)) {
    case Form::partial: return;
    case Form::styleAnswer:
        style_ = reportedStyle(held_);
        held_.clear();
        return;
    case Form::attributesAnswer:
        answered_ = true;
        held_.clear();
        return;
    case Form::keys: break;
    }
    // Its Esc was typed, and an answer may begin after it.
    const std::string rest = held_.substr(1);
    held_.clear();
    keys += kEsc;
    feed(rest, keys);
}

void ShapeAnswerReader::finish(std::string& keys)
{
    keys += held_;
    held_.clear();
}

}  // namespace kelvaro
