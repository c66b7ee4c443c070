#pragma once
#include <cstddef>
#include <string_view>

#include "terminal/key.h"

namespace kelvaro {

// Where line entry takes its keys from: the terminal's keyboard, or the bytes
// of a redirected standard input (each byte the key of its code).
class KeySource {
public:
    virtual ~KeySource() = default;
    // Waits as long as needed for the next key. keyEndOfInput or
    // keyTerminalGone when there will be no more keys; after that every call
    // returns the same.
    virtual Key readKey() = 0;
    // True when another key can be read at once, without waiting.
    virtual bool keyWaiting() = 0;
    // Throws away every key typed ahead and not yet read.
    virtual void discardTypeAhead() = 0;
    // True when the keys are the bytes of a redirected standard input rather
    // than keys typed: line entry then rings the bell for each character
    // that does not fit, not once per batch, whatever the reads the bytes
    // arrived in.
    virtual bool isRedirectedInput() const { return false; }
    // The bytes of a redirected input that have been read and are the next
    // keys, for line entry to take a run of characters at once instead of
    // key by key. A byte from 32 up is the key of its code; what a lower one
    // is, only readKey says. Empty for the keys of a keyboard, and when no
    // byte is read yet.
    virtual std::string_view bytesAhead() const { return {}; }
    // The first count bytes of bytesAhead() have been taken as their keys.
    virtual void skipAhead(std::size_t) {}
};

}  // namespace kelvaro
