#pragma once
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
};

}  // namespace kelvaro
