#pragma once
// The one table of the system's texts, each under its 16-bit message key.
// Run-time error n has the key 0x1000 + n.
#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvaro {

inline constexpr std::uint16_t messageRedoFromStart = 0x8000;
inline constexpr std::uint16_t messageHitAnyKey = 0x8007;
inline constexpr std::uint16_t messageIn = 0x8008;
inline constexpr std::uint16_t messageModule = 0x800B;
inline constexpr std::uint16_t messageAtAddress = 0x800C;
inline constexpr std::uint16_t messageBreak = 0x800D;
inline constexpr std::uint16_t messageUnprintableError = 0x10FF;

constexpr std::uint16_t errorMessageKey(int errorNumber) { return static_cast<std::uint16_t>(0x1000 + errorNumber); }

// The text of a key, or nothing when the table has no such key.
std::optional<std::string_view> messageText(std::uint16_t key);

// The text a report shows for an error number: its own, or "Unprintable error".
std::string_view errorText(int errorNumber);

}  // namespace kelvaro
