#pragma once
// The answer line: the characters typed for one attempt at an answer.
#include <array>
#include <cstddef>
#include <string_view>

namespace kelvaro {

inline constexpr int answerLineCapacity = 255;

// One fixed buffer of 255 characters and a terminator, so that entry never
// allocates.
struct AnswerLine {
    std::array<char, answerLineCapacity + 1> chars{};
    int length = 0;

    std::string_view text() const { return {chars.data(), static_cast<std::size_t>(length)}; }
    // The answer's length, with the terminator after it.
    void setLength(int newLength)
    {
        length = newLength;
        chars[static_cast<std::size_t>(newLength)] = '\0';
    }

    // Whether an answer of `count` characters fits in the line.
    static constexpr bool holds(std::size_t count) { return count <= static_cast<std::size_t>(answerLineCapacity); }
    // How many characters still fit after the first `index`.
    static constexpr int roomAfter(int index) { return answerLineCapacity - index; }
};

}  // namespace kelvaro
