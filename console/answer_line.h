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
};

}  // namespace kelvaro
