#pragma once
// The ends other than the normal one: the error report, the break and the key
// pause, written with the system's plain console output.
#include <string>
#include <string_view>
#include <variant>

#include "console/console.h"
#include "console/run_time_error.h"

namespace kelvaro {

// What is ending the program, its pending error code: nothing while it runs
// and after the normal end, a run-time error, or the break.
using PendingError = std::variant<std::monostate, RunTimeError, BreakRequested>;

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
