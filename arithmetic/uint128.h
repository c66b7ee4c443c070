#pragma once
// Unsigned 128-bit integers: the exact products and quotients of the
// extended arithmetic, of a typed number's value and of the display form.
#include <cstdint>

namespace kelvaro {

__extension__ using Uint128 = unsigned __int128;

inline std::uint64_t high64(Uint128 n) { return static_cast<std::uint64_t>(n >> 64); }
inline std::uint64_t low64(Uint128 n) { return static_cast<std::uint64_t>(n); }

// numerator / divisor and its remainder, for a numerator whose high half is
// below the divisor, so that the quotient fits 64 bits: the processor's own
// 128-by-64-bit division where it has one, since for a 128-bit quotient the
// compiler calls a general library routine instead. The software arithmetic
// and a typed number's integer way both divide with it: their comparison with
// each other is no check of it, their comparisons with exact rationals are.
inline std::uint64_t divideTo64(Uint128 numerator, std::uint64_t divisor, std::uint64_t& remainder)
{
#if defined(__x86_64__)
    std::uint64_t quotient;
    __asm__("divq %[divisor]"
            : "=a"(quotient), "=d"(remainder)
            : "a"(low64(numerator)), "d"(high64(numerator)), [divisor] "rm"(divisor));
    return quotient;
#else
    remainder = static_cast<std::uint64_t>(numerator % divisor);
    return static_cast<std::uint64_t>(numerator / divisor);
#endif
}

}  // namespace kelvaro
