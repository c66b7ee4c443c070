// Code page 437, the PC's character set: the glyph each code shows as, the
// code each glyph is typed as, and the UTF-8 the terminal receives.
#include "terminal/code_page.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>

namespace kelvaro {
namespace {

TEST(CodePage, GlyphsOfRepresentativeCodes)
{
    const std::pair<int, char32_t> cases[] = {
        {0, U' '},        {1, U'\u263A'},   {2, U'\u263B'},   {7, U'\u2022'},   {13, U'\u266A'},  {27, U'\u2190'},
        {31, U'\u25BC'},  {32, U' '},       {65, U'A'},       {126, U'~'},      {127, U'\u2302'}, {128, U'\u00C7'},
        {155, U'\u00A2'}, {158, U'\u20A7'}, {159, U'\u0192'}, {169, U'\u2310'}, {176, U'\u2591'}, {179, U'\u2502'},
        {196, U'\u2500'}, {201, U'\u2554'}, {219, U'\u2588'}, {220, U'\u2584'}, {224, U'\u03B1'}, {225, U'\u00DF'},
        {230, U'\u00B5'}, {236, U'\u221E'}, {249, U'\u2219'}, {250, U'\u00B7'}, {254, U'\u25A0'}, {255, U'\u00A0'},
    };
    // Both sides are compared as integers, so a failure reports code points as numbers next to the
    // code.
    for (auto [code, glyph] : cases)
        EXPECT_EQ(static_cast<std::uint32_t>(cp437Glyph(static_cast<std::uint8_t>(code))),
                  static_cast<std::uint32_t>(glyph))
            << "code " << code;
}

TEST(CodePage, EveryGlyphIsDistinctPrintableAndMapsBack)
{
    std::set<char32_t> seen;
    // Starts at 1 because code 0 shows as a blank, like code 32: its glyph would count as a
    // repeat, and a blank maps back to 32, not 0.
    for (int code = 1; code < 256; ++code) {
        const char32_t glyph = cp437Glyph(static_cast<std::uint8_t>(code));
        EXPECT_TRUE(seen.insert(glyph).second) << "code " << code << " repeats a glyph";
        // 127 to 159 are DEL and the C1 controls; code 255 passes by one, its no-break space being
        // U+00A0, 160.
        EXPECT_FALSE(glyph < 32 || (glyph >= 127 && glyph < 160)) << "code " << code << " is a control";
        EXPECT_EQ(cp437FromUnicode(glyph), code);
    }
    // The round trip would still hold with two letters swapped in both directions; this ties each
    // ASCII character to its own number.
    for (char32_t c = 32; c < 127; ++c) EXPECT_EQ(cp437FromUnicode(c), static_cast<int>(c));
}

TEST(CodePage, ControlsAndForeignCharactersHaveNoCode)
{
    // Codes 1 to 31 do have glyphs, but are reached through those: U+263A gives 1, while U+0001
    // gives -1.
    for (char32_t c = 0; c < 32; ++c) EXPECT_EQ(cp437FromUnicode(c), -1) << static_cast<int>(c);
    for (char32_t c = 127; c < 160; ++c) EXPECT_EQ(cp437FromUnicode(c), -1) << static_cast<int>(c);
    for (char32_t c : {U'\u20AC', U'\u00E3', U'\u4E00', U'\U0001F600', U'\uFFFD'})
        EXPECT_EQ(cp437FromUnicode(c), -1) << static_cast<std::uint32_t>(c);
}

TEST(CodePage, Utf8AtTheLengthBoundaries)
{
    // The last character of each encoded length and the first of the next: U+07FF takes two bytes,
    // U+0800 three. The NUL needs the counted constructor, since a plain literal would make an
    // empty string.
    const std::pair<char32_t, std::string> cases[] = {
        {U'\x00', std::string(1, '\0')},
        {U'\x7F', "\x7F"},
        {U'\u0080', "\xC2\x80"},
        {U'\u07FF', "\xDF\xBF"},
        {U'\u0800', "\xE0\xA0\x80"},
        {U'\u263A', "\xE2\x98\xBA"},
        {U'\uFFFF', "\xEF\xBF\xBF"},
        {U'\U00010000', "\xF0\x90\x80\x80"},
        {U'\U0010FFFF', "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& [c, expected] : cases) {
        // Four bytes hold the longest form; the returned length delimits the text, so no
        // terminator is needed.
        char out[4];
        const std::size_t n = encodeUtf8(c, out);
        EXPECT_EQ(std::string(out, n), expected) << static_cast<std::uint32_t>(c);
    }
}

}  // namespace
}  // namespace kelvaro
