#pragma once
// The display form of singles.
#include <cstdint>
#include <string_view>

namespace kelvaro {

// A number text: a sign position (blank or '-') and the digits, with a point
// and an exponent where the rules put them; at most 13 characters. The
// blank that ends a single's display form follows it in `chars`.
struct NumberText {
    char chars[16];
    int length = 0;
    std::string_view view() const { return {chars, static_cast<std::size_t>(length)}; }
    std::string_view displayForm() const { return {chars, static_cast<std::size_t>(length) + 1}; }
};

// The number text of a finite single.
NumberText formatSingle(float value);

// The first step of the number text of a finite nonzero single v: the power
// of ten k with 0.1 <= |v| / 10^k + b < 1 (b = 922 × 2^-64), and the first
// sixteen digits of |v| / 10^k + b, cut off, as a whole number.
struct SixteenDigits {
    std::uint64_t digits;
    int place;
};
SixteenDigits sixteenDigitsOf(float value);

}  // namespace kelvaro
