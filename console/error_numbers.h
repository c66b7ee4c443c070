#pragma once
// The numbers of the run-time errors the program can meet; the message table
// holds the text of error n under the key 0x1000 + n. A figure's fault in
// the arithmetic is 6 or 11; the conversion of a typed answer raises 6 and
// 13, which the input statement shows before it asks again; line entry
// raises 62 at the end of redirected input.
#include "arithmetic/arithmetic.h"

namespace kelvaro {

inline constexpr int overflowErrorNumber = 6;  // an invalid operation, or too large for a single
inline constexpr int divisionByZeroErrorNumber = 11;
inline constexpr int typeMismatchErrorNumber = 13;  // raised and shown only inside the input statement
inline constexpr int inputPastEndOfFileErrorNumber = 62;

// The error a figure's fault raises: the PC's run-time library has no
// number of its own for an invalid operation and reports it as an overflow.
// 0 for none.
constexpr int errorNumberOf(FigureFault fault)
{
    switch (fault) {
    case FigureFault::none: return 0;
    case FigureFault::divisionByZero: return divisionByZeroErrorNumber;
    case FigureFault::invalidOperation:
    case FigureFault::overflow: return overflowErrorNumber;
    }
    return overflowErrorNumber;
}

}  // namespace kelvaro
