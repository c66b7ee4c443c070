#pragma once
// The failing places of the dialogue's code, as an error report shows them:
// one segment, and an offset just after each statement at which a run-time
// error can arise. They follow the order of the statements in a pass.
#include <cstdint>

namespace kelvaro {

inline constexpr std::uint16_t dialogueSegment = 0x0C2F;

inline constexpr std::uint16_t placeAfterNameInput = 0x0067;
inline constexpr std::uint16_t placeAfterPresentValueInput = 0x0086;
inline constexpr std::uint16_t placeAfterHighInput = 0x00A5;
inline constexpr std::uint16_t placeAfterLowInput = 0x00C4;
inline constexpr std::uint16_t placeFigure1Division = 0x00E9;
inline constexpr std::uint16_t placeFigure1Store = 0x00F1;
inline constexpr std::uint16_t placeFigure2Division = 0x0163;
inline constexpr std::uint16_t placeFigure2Store = 0x016B;
inline constexpr std::uint16_t placeAfterRepeatInput = 0x0270;

}  // namespace kelvaro
