#pragma once
// Exact references for typed numbers, built on GMP rationals: slow, but each
// rounding is done on the exact value, one step at a time.
#include <cstdint>

namespace kelvaro::exact {

struct DecimalSingle {
    float value = 0;
    bool overflow = false;  // the double or the single limit was reached
};

// digits × 10^power by the typed-number rule: P = 10^|power| rounded to 64
// significant bits; digits × P (or digits ÷ P) rounded to 64 bits; that value
// rounded to double, then to single, ties to even at every step. Overflow at
// any step sets overflow.
DecimalSingle decimalToSingle(std::uint64_t digits, std::int32_t power);

}  // namespace kelvaro::exact
