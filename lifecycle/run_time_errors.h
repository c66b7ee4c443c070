#pragma once
// The ends other than the normal one: the error report, the break and the key
// pause, written with the system's plain console output.
#include <cstdint>
#include <string>

#include "console/console.h"
#include "console/message_table.h"
#include "console/run_time_error.h"

namespace kelvaro {

// What is ending the program: 0 while it runs and after the normal end, an
// error number, or breakPending, the key of "*Break*".
inline constexpr std::uint16_t breakPending = messageBreak;

// The module name of the reports: exactly 8 characters, blank-filled.
inline constexpr std::string_view moduleName = "KELVARO ";

// CR LF, the text, " in module KELVARO  at address SSSS:OOOO", CR LF.
std::string errorReport(const RunTimeError& error);

void writeErrorReport(ConsoleOutput& screen, const RunTimeError& error);
// Type-ahead discarded, "*Break*" right after the answer; its line ended
// at once unless the key pause follows to end it.
void writeBreak(Console& console, bool keyPauseFollows);
// Only when standard input and standard output are both the terminal:
// "Hit any key to return to system", a short idle wait, the type-ahead
// discarded, one key read without echo.
void keyPause(Console& console, bool bothHandlesAreTheConsole);

}  // namespace kelvaro
