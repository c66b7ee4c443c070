#include "console/message_table.h"

#include <array>

#include "console/error_numbers.h"

namespace kelvaro {

namespace {

struct Message {
    std::uint16_t key;
    std::string_view text;
};

// Ordered by key. The texts carry no line ends; their writers add them.
constexpr std::array messages{
    Message{errorMessageKey(overflowErrorNumber), "Overflow"},
    Message{errorMessageKey(divisionByZeroErrorNumber), "Division by zero"},
    Message{errorMessageKey(typeMismatchErrorNumber), "Type mismatch"},
    Message{errorMessageKey(inputPastEndOfFileErrorNumber), "Input past end of file"},
    // No error raised lacks a text of its own; this is errorText's answer if one did.
    Message{messageUnprintableError, "Unprintable error"},
    Message{messageRedoFromStart, "Redo from start"},
    Message{messageHitAnyKey, "Hit any key to return to system"},
    Message{messageIn, " in "},
    Message{messageModule, "module "},
    Message{messageAtAddress, " at address "},
    Message{messageBreak, "*Break*"},
};

}  // namespace

std::optional<std::string_view> messageText(std::uint16_t key)
{
    for (const Message& m : messages)
        if (m.key == key) return m.text;
    return std::nullopt;
}

std::string_view errorText(int errorNumber)
{
    if (errorNumber >= 1 && errorNumber <= 255)
        if (auto text = messageText(errorMessageKey(errorNumber))) return *text;
    return *messageText(messageUnprintableError);
}

}  // namespace kelvaro
