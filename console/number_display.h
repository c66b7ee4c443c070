#pragma once
// The display form of singles.
#include <string_view>

namespace kelvaro {

// A number text: a sign position (blank or '-') and the digits, with a point
// and an exponent where the rules put them; at most 13 characters.
struct NumberText {
    char chars[16];
    int length = 0;
    std::string_view view() const { return {chars, static_cast<std::size_t>(length)}; }
};

// The number text of a finite single.
NumberText formatSingle(float value);

}  // namespace kelvaro
