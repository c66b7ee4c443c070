#pragma once
// The keyboard input statement: "? ", the line editor, the field conversion
// and "Redo from start" until the answer converts.
#include <string>
#include <string_view>

#include "console/console.h"

namespace kelvaro {

void inputStatement(Console& console, std::string_view prompt, std::string& target);
void inputStatement(Console& console, std::string_view prompt, float& target);

// Same length and the same byte at every position; case and blanks count.
bool textEquals(std::string_view a, std::string_view b);

}  // namespace kelvaro
