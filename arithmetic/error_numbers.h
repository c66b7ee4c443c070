#pragma once
// The numbers of the run-time errors the program can meet. The arithmetic
// raises the first two, the input statement the others; the message table
// holds the text of error n under the key 0x1000 + n.

namespace kelvaro {

inline constexpr int overflowErrorNumber = 6;  // an invalid operation, or too large for a single
inline constexpr int divisionByZeroErrorNumber = 11;
inline constexpr int typeMismatchErrorNumber = 13;  // raised and shown only inside the input statement
inline constexpr int outOfStringSpaceErrorNumber = 14;
inline constexpr int inputPastEndOfFileErrorNumber = 62;

}  // namespace kelvaro
