// The characters the program can show on the page's terminal, one a line in
// hexadecimal: the glyph of each code page 437 code, in the UTF-8 the page
// gets. The page's build checks that its font has each of them.
#include <cstdint>
#include <cstdio>

#include "terminal/code_page.h"

int main()
{
    for (int code = 0; code < 256; ++code)
        std::printf("%x\n", static_cast<unsigned>(kelvaro::cp437Glyph(static_cast<std::uint8_t>(code))));
    return 0;
}
