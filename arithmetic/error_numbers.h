#pragma once
// The numbers of the run-time errors the program can meet; the message table
// holds the text of error n under the key 0x1000 + n. The figures' arithmetic
// raises 6 and 11; the conversion of a typed answer raises 6 and 13, which
// the input statement shows before it asks again; line entry raises 62 at
// the end of redirected input.

namespace kelvaro {

inline constexpr int overflowErrorNumber = 6;  // an invalid operation, or too large for a single
inline constexpr int divisionByZeroErrorNumber = 11;
inline constexpr int typeMismatchErrorNumber = 13;  // raised and shown only inside the input statement
inline constexpr int inputPastEndOfFileErrorNumber = 62;

}  // namespace kelvaro
