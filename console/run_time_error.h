#pragma once
// How a failure leaves the dialogue: it is raised once, as one of these
// exceptions, and handled in one place, the program's life cycle, which writes
// the report and runs the shutdown.
#include <cstdint>

#include "console/error_numbers.h"

namespace kelvaro {

// A numbered run-time error (error_numbers.h). offset is the failing
// place in the dialogue: the dialogue fills it in for the errors raised inside
// the console operations it called.
struct RunTimeError {
    int number = 0;
    std::uint16_t offset = 0;
};

// Ctrl+C (the PC's Ctrl+Break) read by line entry.
struct BreakRequested {};

// The terminal hung up or can no longer be read: end quietly.
struct TerminalGone {};

}  // namespace kelvaro
