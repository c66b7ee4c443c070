/*
 * Walks a program's output once, with i at the start of the next unit: an escape sequence, a line
 * ending, a bell, an ASCII character or a UTF-8 character. The first unit that breaks the rules
 * ends the walk with a failure message, and bells counted before it stay counted. The glyph
 * function gives the text to expect on such a terminal for one code-page cell.
 */
#include "support/terminal_output.h"

#include "support/vterm_screen.h"
#include "terminal/code_page.h"

namespace kelvaro::test {

std::string shownGlyph(unsigned char code, bool inUtf8)
{
    const char32_t glyph = cp437Glyph(code);
    if (inUtf8) return utf8(glyph);
    return std::string(1, glyph >= 32 && glyph <= 126 ? static_cast<char>(glyph) : '?');
}

testing::AssertionResult cleanTerminalOutput(const std::string& bytes, bool inUtf8, int& bells)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 0x1b) {
            if (i + 1 >= bytes.size()) return testing::AssertionFailure() << "escape at the end";
            if (bytes[i + 1] == '[') {
                std::size_t j = i + 2;
                while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) >= 0x20 &&
                       static_cast<unsigned char>(bytes[j]) <= 0x3f)
                    ++j;  // parameters
                while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) >= 0x20 &&
                       static_cast<unsigned char>(bytes[j]) <= 0x2f)
                    ++j;  // intermediates
                // For ESC [ 2 5 ; 8 0 H, j stops at H, a final byte in the range 40 to 7E, and i
                // resumes after it.
                if (j >= bytes.size() || static_cast<unsigned char>(bytes[j]) < 0x40 ||
                    static_cast<unsigned char>(bytes[j]) > 0x7e)
                    return testing::AssertionFailure() << "broken control sequence at byte " << i;
                i = j + 1;
            } else {
                i += 2;  // ESC and one final, as ESC D
            }
            continue;
        }
        if (byte == '\r') {
            ++i;
            if (i < bytes.size() && bytes[i] == '\n') ++i;  // CR LF: to the next line's start
            continue;
        }
        if (byte == '\a') {
            ++bells;
            ++i;
            continue;
        }
        if (byte < 0x20 || byte == 0x7f)
            return testing::AssertionFailure() << "control byte " << int(byte) << " at " << i;
        if (byte < 0x80) {
            ++i;
            continue;
        }
        if (!inUtf8) return testing::AssertionFailure() << "byte " << int(byte) << " at " << i << " without UTF-8";
        // The lead byte gives the length, 3 for E2; continuation bytes, and C0 and C1, which could
        // only start overlong forms, get 0.
        const int length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc2 ? 2 : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > bytes.size())
            return testing::AssertionFailure() << "bad UTF-8 at " << i;
        // Keeps the lead byte's payload bits: C2 9B gives 2, then 2 << 6 | 1B = 9B, a C1 control
        // that the check after the loop refuses.
        char32_t c = byte & (0x7f >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            if ((next & 0xc0) != 0x80) return testing::AssertionFailure() << "bad UTF-8 at " << i;
            c = (c << 6) | (next & 0x3f);
        }
        if (c >= 0x80 && c < 0xa0) return testing::AssertionFailure() << "C1 control encoded at " << i;
        i += static_cast<std::size_t>(length);
    }
    return testing::AssertionSuccess();
}

}  // namespace kelvaro::test
