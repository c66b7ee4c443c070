#pragma once
// The bits of one type as another: std::bit_cast where the standard library
// has it, and elsewhere (emscripten's older libc++) the compiler's builtin
// that std::bit_cast is made of, constant-evaluated the same way.
#include <bit>

namespace kelvaro {

template <class To, class From>
constexpr To bitCast(const From& from) noexcept
{
#if defined(__cpp_lib_bit_cast)
    return std::bit_cast<To>(from);
#else
    static_assert(sizeof(To) == sizeof(From));
    return __builtin_bit_cast(To, from);
#endif
}

}  // namespace kelvaro
