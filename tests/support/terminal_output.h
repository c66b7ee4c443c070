#pragma once
// Checks on the bytes a program sends to its terminal.
#include <string>

#include <gtest/gtest.h>

namespace kelvaro::test {

// Outside escape sequences only the carriage return (alone or followed by a
// line feed) and the bell are controls; in UTF-8 the text is valid and encodes no C1 control; without
// UTF-8 nothing but ASCII is sent. Adds the bells found to `bells`.
testing::AssertionResult cleanTerminalOutput(const std::string& bytes, bool utf8, int& bells);

// The text a terminal shows for a code-page-437 cell: its glyph in UTF-8, or
// without UTF-8 the glyph when it is ASCII and '?' otherwise.
std::string shownGlyph(unsigned char code, bool utf8);

}  // namespace kelvaro::test
