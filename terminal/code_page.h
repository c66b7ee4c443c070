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

// The bytes that show a code on a terminal (at most 4), written to out;
// returns the count. In UTF-8 the code's glyph; otherwise a glyph that is
// ASCII (code 0's blank, 32..126) as itself and every other code as '?', so
// that no code's byte acts on the terminal as a control or shows as a stray
// character of its own encoding.
std::size_t glyphBytes(std::uint8_t code, bool utf8, char* out);

}  // namespace kelvaro
