#pragma once
// Code page 437, the PC's character set, and its glyphs in Unicode.
#include <cstddef>
#include <cstdint>

namespace kelvaro {

// The Unicode character of the glyph that code page 437 shows for a code,
// including the glyphs of codes 1 to 31 and 127. Code 0 shows as a blank.
char32_t cp437Glyph(std::uint8_t code);

// The code page 437 code whose glyph is this character, or -1 if there is none.
// Characters 32 to 126 are themselves.
int cp437FromUnicode(char32_t character);

// Writes the UTF-8 form of a character to out (at most 4 bytes); returns the count.
std::size_t encodeUtf8(char32_t character, char* out);

}  // namespace kelvaro
