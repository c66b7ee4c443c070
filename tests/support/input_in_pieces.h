#pragma once
// The program as in a batch job whose input comes from a writer that waits:
// standard input a pipe written in pieces, each only once the program has
// read the one before (so that the program finds the pipe empty between
// them), standard output a file, no controlling terminal. In pieces of one
// byte, line entry meets every byte alone and takes none of the ways that
// read a run of characters at once.
#include <cstddef>
#include <string>

namespace kelvaro::test {

// What the program wrote, followed by "(ended with status N)" unless it
// exited with 0.
std::string runWithInputInPieces(const std::string& input, std::size_t pieceSize);

}  // namespace kelvaro::test
